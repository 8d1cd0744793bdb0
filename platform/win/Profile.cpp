#include "win/Profile.h"

#include "win/FileApi.h"
#include "win/FileIo.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string profilePath(LPCSTR fileName)
{
    std::string name = fileName ? fileName : "win.ini";
    if (name.find_first_of("\\/:") != std::string::npos)
        return name;
    char windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    return std::string(windows) + "\\" + name;
}

std::optional<std::string> readAll(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    CloseHandle(h);
    return text;
}

bool writeAll(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".new";
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)
        && written == text.size() && FlushFileBuffers(h);
    CloseHandle(h);
    if (!ok || !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trim(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, or nullopt for any other line.
std::optional<std::string_view> keyOf(std::string_view line)
{
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || sectionName(line))
        return std::nullopt;
    return trim(line.substr(0, eq));
}

std::string_view valueOf(std::string_view line)
{
    std::string_view v = trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    return v;
}

// Lines [first, last) of the section's body; first == npos when the section is missing.
std::pair<size_t, size_t> findSection(const std::vector<std::string>& lines, std::string_view section)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = sectionName(lines[i]);
        if (!name || !sameName(*name, section))
            continue;
        size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end]))
            ++end;
        return {i + 1, end};
    }
    return {std::string::npos, std::string::npos};
}

DWORD copyOut(std::string_view value, LPSTR out, DWORD size)
{
    if (!out || size == 0)
        return 0;
    const DWORD n = static_cast<DWORD>(std::min<size_t>(value.size(), size - 1));
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return n;
}

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName)
{
    const std::string path = profilePath(lpFileName);
    std::optional<std::string> text = path.empty() ? std::nullopt : readAll(path);
    const std::vector<std::string> lines = text ? splitLines(*text) : std::vector<std::string>{};
    const auto [first, last] = lpAppName ? findSection(lines, lpAppName) : std::pair{std::string::npos, std::string::npos};

    if (!lpKeyName) {
        // Every key, NUL after each and one more at the end, as far as they fit.
        if (!lpReturnedString || nSize < 2)
            return 0;
        DWORD used = 0;
        for (size_t i = first; first != std::string::npos && i < last; ++i) {
            auto key = keyOf(lines[i]);
            if (!key || used + key->size() + 2 > nSize)
                continue;
            std::memcpy(lpReturnedString + used, key->data(), key->size());
            used += static_cast<DWORD>(key->size());
            lpReturnedString[used++] = '\0';
        }
        lpReturnedString[used] = '\0';
        return used;
    }
    for (size_t i = first; first != std::string::npos && i < last; ++i) {
        auto key = keyOf(lines[i]);
        if (key && sameName(*key, lpKeyName))
            return copyOut(valueOf(lines[i]), lpReturnedString, nSize);
    }
    return copyOut(lpDefault ? lpDefault : "", lpReturnedString, nSize);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, int nDefault, LPCSTR lpFileName)
{
    char buffer[64] = {};
    if (GetPrivateProfileStringA(lpAppName, lpKeyName, "", buffer, sizeof buffer, lpFileName) == 0)
        return static_cast<UINT>(nDefault);
    return static_cast<UINT>(std::strtol(buffer, nullptr, 10));
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = profilePath(lpFileName);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::optional<std::string> text = readAll(path);
    std::vector<std::string> lines = text ? splitLines(*text) : std::vector<std::string>{};
    auto [first, last] = findSection(lines, lpAppName);

    if (!lpKeyName) {
        if (first == std::string::npos)
            return TRUE;
        lines.erase(lines.begin() + static_cast<long>(first - 1), lines.begin() + static_cast<long>(last));
    } else {
        if (first == std::string::npos) {
            if (!lpString)
                return TRUE;
            std::string header = "[";
            header += lpAppName;
            header += ']';
            lines.push_back(std::move(header));
            first = last = lines.size();
        }
        size_t found = std::string::npos;
        for (size_t i = first; i < last; ++i) {
            auto key = keyOf(lines[i]);
            if (key && sameName(*key, lpKeyName)) {
                found = i;
                break;
            }
        }
        const std::string entry = std::string(lpKeyName) + "=" + (lpString ? lpString : "");
        if (found != std::string::npos && lpString)
            lines[found] = entry;
        else if (found != std::string::npos)
            lines.erase(lines.begin() + static_cast<long>(found));
        else if (lpString) {
            // After the section's last entry, before the blank lines that part it from the next.
            size_t at = last;
            while (at > first && trim(lines[at - 1]).empty())
                --at;
            lines.insert(lines.begin() + static_cast<long>(at), entry);
        }
    }
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return writeAll(path, out);
}
