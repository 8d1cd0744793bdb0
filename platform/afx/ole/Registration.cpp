#include "afx/ole/AfxOle.h"

#include "win/FileApi.h"
#include "win/MachineRootCheck.h"
#include "win/Registry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of a class's registration: the key under HKEY_CLASSES_ROOT and its default value,
// both with the placeholders %1 (CLSID), %2 (ProgID), %3 (long type name), %4 (program path) and
// %5 (icon index).
struct Row {
    const char* key;
    const char* value;
};

constexpr Row kRegisterRows[] = {
    {"%2", "%3"},
    {"CLSID\\%1", "%3"},
};

constexpr Row kOverwriteRows[] = {
    {"%2\\CLSID", "%1"},
    {"CLSID\\%1\\ProgID", "%2"},
    {"CLSID\\%1\\InprocHandler32", "ole32.dll"},
    {"CLSID\\%1\\LocalServer32", "%4"},
    {"CLSID\\%1\\DefaultIcon", "%4,%5"},
};

std::string Substitute(const char* text, const std::vector<std::string>& args)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && static_cast<size_t>(p[1] - '1') < args.size()) {
            out += args[static_cast<size_t>(p[1] - '1')];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string ProgramPath()
{
    char longPath[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, longPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    char shortPath[MAX_PATH] = {};
    DWORD shortLength = GetShortPathNameA(longPath, shortPath, MAX_PATH);
    if (shortLength == 0 || shortLength >= MAX_PATH)
        return longPath;
    return shortPath;
}

bool HasDefaultValue(HKEY key)
{
    DWORD type = 0;
    DWORD size = 0;
    LONG result = RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size);
    // A default value of the empty text counts as none, as an unset one reads back empty.
    return (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) && size > 1;
}

bool WriteRow(const std::string& keyName, const std::string& value, bool onlyWhenEmpty)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = true;
    if (!onlyWhenEmpty || !HasDefaultValue(key)) {
        ok = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return ok;
}

// Extra rows come as "key\0value" texts, ended by a null pointer.
bool WriteExtraRows(LPCTSTR const* rows, const std::vector<std::string>& args, bool onlyWhenEmpty)
{
    for (; rows && *rows; ++rows) {
        const char* key = *rows;
        const char* value = key + std::strlen(key) + 1;
        if (!WriteRow(Substitute(key, args), Substitute(value, args), onlyWhenEmpty))
            return false;
    }
    return true;
}

// Deletes a key with every key below it, deepest first: a key with subkeys cannot be deleted.
LONG DeleteTree(HKEY parent, const std::string& name)
{
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (result != ERROR_SUCCESS)
        return result;
    std::vector<std::string> children;
    for (DWORD index = 0;; ++index) {
        char child[256] = {};
        DWORD length = sizeof child;
        result = RegEnumKeyExA(key, index, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS)
            break;
        children.emplace_back(child, length);
    }
    if (result == ERROR_NO_MORE_ITEMS)
        result = ERROR_SUCCESS;
    for (const std::string& child : children) {
        const LONG deleted = DeleteTree(key, child);
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND)
            result = deleted;
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? RegDeleteKeyA(parent, name.c_str()) : result;
}

bool IsNullClsid(REFCLSID clsid)
{
    const CLSID none{};
    return std::memcmp(&clsid, &none, sizeof none) == 0;
}

} // namespace

CString AfxStringFromCLSID(REFCLSID clsid)
{
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(clsid.Data1), clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1],
                  clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
    return CString(text);
}

BOOL AfxOleRegisterServerClass(REFCLSID clsid, LPCTSTR lpszClassName, LPCTSTR, LPCTSTR lpszLongTypeName,
                               OLE_APPTYPE, LPCTSTR const* rglpszRegister, LPCTSTR const* rglpszOverwrite,
                               int nIconIndex)
{
    if (!lpszClassName || !*lpszClassName || std::strchr(lpszClassName, ' '))
        return FALSE;
    // A user's Wine prefix or Windows is left as it is: nothing in it uses the class, and clients
    // find the program over the session bus.
    if (!win::MachineRootIsOwn())
        return TRUE;
    const std::vector<std::string> args = {
        static_cast<LPCTSTR>(AfxStringFromCLSID(clsid)),
        lpszClassName,
        lpszLongTypeName ? lpszLongTypeName : "",
        ProgramPath(),
        std::to_string(nIconIndex),
    };
    if (args[3].empty())
        return FALSE;
    for (const Row& row : kRegisterRows) {
        if (!WriteRow(Substitute(row.key, args), Substitute(row.value, args), true))
            return FALSE;
    }
    for (const Row& row : kOverwriteRows) {
        if (!WriteRow(Substitute(row.key, args), Substitute(row.value, args), false))
            return FALSE;
    }
    return WriteExtraRows(rglpszRegister, args, true) && WriteExtraRows(rglpszOverwrite, args, false) ? TRUE : FALSE;
}

// The ProgID's key and the class's key, each with everything below it (a null CLSID names no
// class key); nothing on a machine that is not the program's, where nothing was registered.
BOOL AfxOleUnregisterServerClass(REFCLSID clsid, LPCTSTR lpszClassName)
{
    if (!lpszClassName || !*lpszClassName)
        return FALSE;
    if (!win::MachineRootIsOwn())
        return TRUE;
    std::vector<std::string> keys = {lpszClassName};
    if (!IsNullClsid(clsid))
        keys.push_back(std::string("CLSID\\") + static_cast<LPCTSTR>(AfxStringFromCLSID(clsid)));
    BOOL ok = TRUE;
    for (const std::string& key : keys) {
        const LONG result = DeleteTree(HKEY_CLASSES_ROOT, key);
        if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
            ok = FALSE;
    }
    return ok;
}
