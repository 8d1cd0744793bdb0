// pellomarch-registry.exe: a Windows program that the machine layer runs under the Wine of a
// running server, to read and change that server's registry through Wine's own registry functions
// in one process, where Wine's registry tool would take a process (and a loader start) for each
// key. It answers requests on standard input and output until that input ends, or until it has
// waited `idle` milliseconds (its one argument) for a request, so that a server is not kept running
// by it. See platform/machine/live/RegistryHelperProtocol.h for the messages.

#include "WireFormat.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace wire_format;

constexpr std::uint32_t MaxMessage = 256u << 20;

HANDLE input, output;
volatile LONG state = 0; // 0 waiting, 1 at a request, -1 ending idle
HANDLE activity;

bool readAll(void* to, DWORD size)
{
    auto* bytes = static_cast<char*>(to);
    while (size) {
        DWORD got = 0;
        if (!ReadFile(input, bytes, size, &got, nullptr) || got == 0)
            return false;
        bytes += got;
        size -= got;
    }
    return true;
}

bool writeAll(const void* from, DWORD size)
{
    const auto* bytes = static_cast<const char*>(from);
    while (size) {
        DWORD put = 0;
        if (!WriteFile(output, bytes, size, &put, nullptr) || put == 0)
            return false;
        bytes += put;
        size -= put;
    }
    return true;
}

// A message with its byte count before it.
bool send(Writer& message)
{
    std::string& bytes = message.written();
    const auto size = static_cast<std::uint32_t>(bytes.size());
    char count[4];
    for (int i = 0; i < 4; ++i)
        count[i] = static_cast<char>(size >> (8 * i));
    bytes.insert(0, count, 4);
    return writeAll(bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool sameText(const std::wstring& a, const wchar_t* b) { return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL; }

// The root key a full path starts with, and the rest; null for a root that is none.
HKEY rootOf(const std::wstring& path, std::wstring& rest)
{
    const std::size_t slash = path.find(L'\\');
    const std::wstring root = path.substr(0, slash);
    rest = slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
    static const struct {
        const wchar_t* name;
        const wchar_t* shortName;
        HKEY key;
    } roots[] = {
        { L"HKEY_LOCAL_MACHINE", L"HKLM", HKEY_LOCAL_MACHINE }, { L"HKEY_CURRENT_USER", L"HKCU", HKEY_CURRENT_USER },
        { L"HKEY_CLASSES_ROOT", L"HKCR", HKEY_CLASSES_ROOT },   { L"HKEY_USERS", L"HKU", HKEY_USERS },
        { L"HKEY_CURRENT_CONFIG", L"HKCC", HKEY_CURRENT_CONFIG },
    };
    for (const auto& known : roots)
        if (sameText(root, known.name) || sameText(root, known.shortName))
            return known.key;
    return nullptr;
}

LONG openKey(const std::wstring& path, REGSAM access, HKEY& key)
{
    std::wstring rest;
    HKEY root = rootOf(path, rest);
    if (!root)
        return ERROR_BAD_PATHNAME;
    return RegOpenKeyExW(root, rest.c_str(), 0, access, &key);
}

LONG createKey(const std::wstring& path, HKEY& key)
{
    std::wstring rest;
    HKEY root = rootOf(path, rest);
    if (!root)
        return ERROR_BAD_PATHNAME;
    return RegCreateKeyExW(root, rest.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, nullptr);
}

// One key's values and direct subkeys, in the server's order.
void readKey(const std::wstring& path, Writer& out)
{
    HKEY key = nullptr;
    LONG opened = openKey(path, KEY_READ, key);
    if (opened != ERROR_SUCCESS) {
        out.number(static_cast<std::uint32_t>(opened));
        return;
    }
    std::vector<wchar_t> name(256);
    std::vector<BYTE> data(4096);
    LONG status = ERROR_SUCCESS;
    std::uint32_t count = 0;
    Writer values;
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
        status = RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
        if (status == ERROR_MORE_DATA) {
            DWORD longestName = 0, longestData = 0;
            RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName, &longestData, nullptr,
                             nullptr);
            name.resize(std::max<std::size_t>(name.size() * 2, longestName + 1));
            data.resize(std::max<std::size_t>(data.size() * 2, longestData));
            --index;
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        values.text(name.data(), nameSize);
        values.number(type);
        values.bytes(data.data(), dataSize);
        ++count;
    }
    if (status == ERROR_NO_MORE_ITEMS) {
        std::uint32_t subkeys = 0;
        Writer names;
        for (DWORD index = 0;; ++index) {
            DWORD nameSize = static_cast<DWORD>(name.size());
            status = RegEnumKeyExW(key, index, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_MORE_DATA) {
                name.resize(name.size() * 2);
                --index;
                continue;
            }
            if (status != ERROR_SUCCESS)
                break;
            names.text(name.data(), nameSize);
            ++subkeys;
        }
        if (status == ERROR_NO_MORE_ITEMS) {
            out.number(ERROR_SUCCESS);
            out.number(count);
            out.append(values);
            out.number(subkeys);
            out.append(names);
            RegCloseKey(key);
            return;
        }
    }
    RegCloseKey(key);
    out.number(static_cast<std::uint32_t>(status));
}

LONG applyChange(Reader& in, bool& wellFormed)
{
    std::uint32_t kind = 0;
    std::wstring path, name;
    std::uint32_t type = 0;
    std::vector<BYTE> data;
    wellFormed = in.number(kind) && in.text(path);
    if (wellFormed && (kind == SetValue || kind == DeleteValue))
        wellFormed = in.text(name);
    if (wellFormed && kind == SetValue)
        wellFormed = in.number(type) && in.bytes(data);
    if (!wellFormed)
        return ERROR_INVALID_DATA;
    HKEY key = nullptr;
    LONG status = ERROR_SUCCESS;
    switch (kind) {
    case CreateKey:
        status = createKey(path, key);
        break;
    case SetValue:
        status = createKey(path, key);
        if (status == ERROR_SUCCESS)
            status = RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
        break;
    case DeleteValue:
        status = openKey(path, KEY_SET_VALUE, key);
        if (status == ERROR_SUCCESS)
            status = RegDeleteValueW(key, name.c_str());
        // Not there is what was asked for.
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS;
        break;
    case DeleteKey: {
        std::wstring rest;
        HKEY root = rootOf(path, rest);
        // A key with subkeys is refused by the server: nothing below it goes unasked.
        status = root ? RegDeleteKeyW(root, rest.c_str()) : ERROR_BAD_PATHNAME;
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS;
        break;
    }
    default:
        status = ERROR_INVALID_FUNCTION;
    }
    if (key)
        RegCloseKey(key);
    return status;
}

bool answer(const std::vector<char>& request)
{
    Reader in(std::string_view(request.data(), request.size()));
    Writer out;
    std::uint32_t op = 0, count = 0;
    if (!in.number(op) || !in.number(count))
        return false;
    if (op == ReadKeys) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::wstring path;
            if (!in.text(path))
                return false;
            readKey(path, out);
        }
    } else if (op == ApplyChanges) {
        // In the order given, stopping at the first that fails: what follows it (the deletions
        // after a copy) is not made.
        std::uint32_t done = 0;
        LONG status = ERROR_SUCCESS;
        while (done < count) {
            bool wellFormed = true;
            status = applyChange(in, wellFormed);
            if (!wellFormed)
                return false;
            if (status != ERROR_SUCCESS)
                break;
            ++done;
        }
        out.number(done);
        out.number(static_cast<std::uint32_t>(status));
    } else {
        return false;
    }
    return send(out);
}

DWORD WINAPI serve(void*)
{
    for (;;) {
        std::uint32_t size = 0;
        if (!readAll(&size, 4))
            ExitProcess(0);
        // A request begun is answered: the idle end may no longer come.
        if (InterlockedCompareExchange(&state, 1, 0) != 0)
            ExitProcess(EndedIdle);
        if (size > MaxMessage)
            ExitProcess(2);
        std::vector<char> request(size);
        if (!readAll(request.data(), size) || !answer(request))
            ExitProcess(2);
        InterlockedExchange(&state, 0);
        SetEvent(activity);
    }
}

} // namespace

int main(int argc, char** argv)
{
    DWORD idle = argc > 1 ? static_cast<DWORD>(std::stoul(argv[1])) : INFINITE;
    input = GetStdHandle(STD_INPUT_HANDLE);
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    activity = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const std::uint32_t hello[2] = { Magic, Version };
    if (!writeAll(hello, sizeof hello))
        return 2;
    if (!CreateThread(nullptr, 0, serve, nullptr, 0, nullptr))
        return 2;
    for (;;) {
        if (WaitForSingleObject(activity, idle) == WAIT_OBJECT_0)
            continue;
        // Idle: end unless a request has just begun, which is then answered first.
        if (InterlockedCompareExchange(&state, -1, 0) == 0)
            ExitProcess(EndedIdle);
    }
}
