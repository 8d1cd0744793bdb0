#include "win/KeyCalls.h"

#include "machine/registry/RegistryText.h"
#include "win/RegistryAnsi.h"

#include <algorithm>

namespace win_registry {

namespace text = machine::registry_text;
using machine::RegistryValue;
using machine::RegistryValueView;

std::optional<RegistryValueView> valueIn(const std::vector<RegistryValue>& values, std::size_t position)
{
    if (position >= values.size())
        return std::nullopt;
    const RegistryValue& value = values[position];
    return RegistryValueView{ value.name, value.type, value.data };
}

std::optional<RegistryValueView> valueIn(const std::vector<RegistryValue>& values, std::u16string_view name)
{
    auto it = std::find_if(values.begin(), values.end(), [&](const RegistryValue& v) { return text::equalFolded(v.name, name); });
    return valueIn(values, static_cast<std::size_t>(it - values.begin()));
}

LONG queryInfoKey(const KeyContents& key, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpcSubKeys,
                  LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                  LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime)
{
    const KeyContents::Summary summary = key.summary();
    if (lpcchClass)
        if (LONG result = copyClass(text::toUtf8(summary.className), lpClass, lpcchClass))
            return result;
    // Listing the subkeys may cost a reading of every key: only when asked for.
    if (lpcSubKeys || lpcbMaxSubKeyLen || lpcbMaxClassLen) {
        std::vector<std::u16string> names;
        if (LONG result = key.subkeys(names))
            return result;
        DWORD maxName = 0, maxClass = 0;
        for (const std::u16string& name : names) {
            maxName = std::max(maxName, nameLength(name));
            if (lpcbMaxClassLen)
                maxClass = std::max(maxClass, nameLength(key.subkeyClass(name)));
        }
        if (lpcSubKeys)
            *lpcSubKeys = static_cast<DWORD>(names.size());
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = maxName;
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = maxClass;
    }
    if (lpcValues)
        *lpcValues = static_cast<DWORD>(summary.values);
    if (lpcbMaxValueNameLen || lpcbMaxValueLen) {
        DWORD maxName = 0, maxData = 0;
        for (std::size_t i = 0; auto value = key.valueAt(i); ++i) {
            maxName = std::max(maxName, nameLength(value->name));
            if (lpcbMaxValueLen)
                maxData = std::max(maxData, dataLength(value->type, value->data));
        }
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = maxName;
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = maxData;
    }
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    setFileTime(lpftLastWriteTime, summary.written);
    return ERROR_SUCCESS;
}

LONG enumValue(const KeyContents& key, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpType,
               LPBYTE lpData, LPDWORD lpcbData)
{
    const std::optional<machine::RegistryValueView> value = key.valueAt(dwIndex);
    if (!value)
        return ERROR_NO_MORE_ITEMS;
    std::string name;
    if (!nameToAnsi(value->name, name)) {
        if (*lpcchValueName)
            *lpValueName = '\0';
        return NoUnicodeTranslation;
    }
    return copyEnumValue(name, value->type, value->data, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
}

LONG enumKey(const KeyContents& key, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPSTR lpClass,
             LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    std::u16string name;
    if (LONG result = key.subkeyAt(dwIndex, name))
        return result;
    const bool wantsClass = lpClass && lpcchClass;
    KeyContents::Summary sub;
    if (LONG result = key.subkeySummary(name, sub))
        return result;
    std::string ansiName;
    if (!nameToAnsi(name, ansiName))
        return NoUnicodeTranslation;
    std::string className = text::toUtf8(sub.className);
    if (wantsClass && className.size() >= *lpcchClass)
        return ERROR_MORE_DATA;
    if (LONG result = copyName(ansiName, lpName, lpcchName))
        return result;
    if (wantsClass)
        copyName(className, lpClass, lpcchClass);
    setFileTime(lpftLastWriteTime, sub.written);
    return ERROR_SUCCESS;
}

std::optional<RegistryValueView> valueNamed(const KeyContents& key, LPCSTR lpValueName)
{
    std::u16string name;
    if (!nameFromAnsi(lpValueName, name))
        return std::nullopt;
    return key.value(name);
}

LONG queryValue(const std::optional<RegistryValueView>& value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (!value) {
        // Only a call that asks for the size alone is told 0; a buffer's size stays as given.
        if (lpcbData && !lpData)
            *lpcbData = 0;
        return ERROR_FILE_NOT_FOUND;
    }
    return copyValue(value->type, value->data, lpType, lpData, lpcbData);
}

LONG subkeyPlace(const std::u16string& parent, bool parentPredefined, LPCSTR lpSubKey, REGSAM access, bool wow64View,
                 std::u16string& path, bool& predefined)
{
    if (LONG result = subkeyPath(parent, lpSubKey, path))
        return result;
    if (wow64View)
        path = wow64Path(path, access);
    predefined = parentPredefined && path == parent;
    return ERROR_SUCCESS;
}

LONG valueToSet(REGSAM access, std::u16string_view path, LPCSTR lpValueName, DWORD dwType, const BYTE* lpData,
                DWORD cbData, RegistryValue& out)
{
    if (!(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!nameFromAnsi(lpValueName, out.name))
        return NoUnicodeTranslation;
    if (out.name.size() > MAX_VALUE_NAME_LENGTH)
        return ERROR_INVALID_PARAMETER;
    if (path.empty())
        return ERROR_ACCESS_DENIED; // a registry's root holds no values
    out.type = dwType;
    out.data = storedData(dwType, lpData, cbData);
    return ERROR_SUCCESS;
}

bool holdsAlready(const std::optional<RegistryValueView>& stored, const RegistryValue& value)
{
    return stored && stored->type == value.type
        && std::equal(stored->data.begin(), stored->data.end(), value.data.begin(), value.data.end());
}

LONG valueToDelete(REGSAM access, LPCSTR lpValueName, std::u16string& name)
{
    if (!(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return nameFromAnsi(lpValueName, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

} // namespace win_registry
