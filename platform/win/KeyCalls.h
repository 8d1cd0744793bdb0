#pragma once

// What the Reg* functions do with a key once its source has handed it out and it is up to date:
// the reading functions' lookups and buffers, and the checks that come before a change. A key of a
// source's file and a volatile key each have the face of KeyContents, so that these rules have one
// home. Private to platform/win.

#include "machine/registry/RegistryFile.h"
#include "win/Registry.h"
#include "win/RegistryAnsi.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win_registry {

class KeyContents {
public:
    struct Summary {
        std::u16string className;
        std::uint64_t written = 0; // FILETIME
        std::size_t values = 0;
    };

    virtual Summary summary() const = 0;
    // The value at `position` in the key's order, or nullopt past the last.
    virtual std::optional<machine::RegistryValueView> valueAt(std::size_t position) const = 0;
    virtual std::optional<machine::RegistryValueView> value(std::u16string_view name) const = 0;
    // The direct subkeys' names in the key's order, or why they cannot be listed.
    virtual LONG subkeys(std::vector<std::u16string>& names) const = 0;
    // The subkey at `position` of that list: ERROR_NO_MORE_ITEMS past the last.
    virtual LONG subkeyAt(std::size_t position, std::u16string& name) const = 0;
    // A subkey's class and time.
    virtual LONG subkeySummary(std::u16string_view name, Summary& out) const = 0;
    // A subkey's class (for the longest class).
    virtual std::u16string subkeyClass(std::u16string_view name) const = 0;

protected:
    ~KeyContents() = default;
};

// The value at `position` of a key that holds its values as a list, and the one named `name`.
std::optional<machine::RegistryValueView> valueIn(const std::vector<machine::RegistryValue>& values, std::size_t position);
std::optional<machine::RegistryValueView> valueIn(const std::vector<machine::RegistryValue>& values, std::u16string_view name);

LONG queryInfoKey(const KeyContents& key, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpcSubKeys,
                  LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                  LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);
LONG enumValue(const KeyContents& key, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpType,
               LPBYTE lpData, LPDWORD lpcbData);
// The same for the value at that place, found already in UTF-8 (none past the last); inline, as a
// listing calls it once a value.
inline LONG enumValue(const std::optional<machine::RegistryValueUtf8>& value, LPSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (!value)
        return ERROR_NO_MORE_ITEMS;
    if (!value->exactName) {
        if (*lpcchValueName)
            *lpValueName = '\0';
        return NoUnicodeTranslation;
    }
    return copyEnumValue(value->name, value->value.type, value->value.data, lpValueName, lpcchValueName, lpType, lpData,
                         lpcbData);
}
LONG enumKey(const KeyContents& key, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPSTR lpClass,
             LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
// The value an A function's name names (none for a name that is not exact UTF-8).
std::optional<machine::RegistryValueView> valueNamed(const KeyContents& key, LPCSTR lpValueName);
// The value as RegQueryValueExA hands it out; a missing one says a size of 0 to a call without a
// buffer and leaves a buffer's size alone.
LONG queryValue(const std::optional<machine::RegistryValueView>& value, LPDWORD lpType, LPBYTE lpData,
                LPDWORD lpcbData);

// The path that lpSubKey names below `parent` in the view `access` chooses (`wow64View`: the
// parent lies in the machine key of a 64-bit machine), and whether that is the predefined key
// `parent` itself is.
LONG subkeyPlace(const std::u16string& parent, bool parentPredefined, LPCSTR lpSubKey, REGSAM access, bool wow64View,
                 std::u16string& path, bool& predefined);
// A value to set through a handle with `access` to the key at `path`, or why it may not be.
LONG valueToSet(REGSAM access, std::u16string_view path, LPCSTR lpValueName, DWORD dwType, const BYTE* lpData,
                DWORD cbData, machine::RegistryValue& out);
// Whether `stored` already has the type and bytes of `value`, so that setting it writes nothing.
bool holdsAlready(const std::optional<machine::RegistryValueView>& stored, const machine::RegistryValue& value);
// The name of a value to delete through a handle with `access`, or why none can be.
LONG valueToDelete(REGSAM access, LPCSTR lpValueName, std::u16string& name);

} // namespace win_registry
