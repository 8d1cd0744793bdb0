#pragma once

// What the registry's A functions share: subkey texts as paths, names and data converted
// between the ANSI code page (UTF-8) and the registry's UTF-16, the callers' buffers, and the
// rights a handle gets. Private to platform/win.

#include "win/Registry.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win_registry {

// Standard and generic rights, as access masks carry them.
namespace rights {
inline constexpr DWORD Delete = 0x00010000;
inline constexpr DWORD WriteDac = 0x00040000;
inline constexpr DWORD WriteOwner = 0x00080000;
inline constexpr DWORD MaximumAllowed = 0x02000000;
inline constexpr DWORD GenericAll = 0x10000000;
inline constexpr DWORD GenericExecute = 0x20000000;
inline constexpr DWORD GenericWrite = 0x40000000;
inline constexpr DWORD GenericRead = 0x80000000;
} // namespace rights

inline constexpr LONG NotSupported = 50;           // ERROR_NOT_SUPPORTED
inline constexpr LONG BadPathname = 161;           // ERROR_BAD_PATHNAME
inline constexpr LONG NoUnicodeTranslation = 1113; // ERROR_NO_UNICODE_TRANSLATION

inline constexpr REGSAM WriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | rights::Delete | rights::WriteDac
    | rights::WriteOwner;

// The rights a handle gets for `desired`; write rights only where `writable` says the registry may
// be written (asked only when they are wanted).
LONG grant(REGSAM desired, const std::function<bool()>& writable, REGSAM& granted);

// A subkey text as a path below `base`: empty components are skipped, a leading backslash is
// not allowed.
LONG subkeyPath(const std::u16string& base, LPCSTR subKey, std::u16string& path);
// `path` as the 32-bit view of a 64-bit machine names it: its Software lives under
// Software\Wow6432Node; other keys, and a path already in that view, are shared.
std::u16string wow64Path(const std::u16string& path, REGSAM access);

// A value name of an A function as the registry holds it. Text that is not well-formed UTF-8
// names no value exactly, so it must not reach the one its replacement characters would name.
bool nameFromAnsi(LPCSTR name, std::u16string& out);
// A name as the A functions hand it out. A NUL or a lone surrogate has no exact form there: the
// text handed out would name another value (the name up to its NUL, or U+FFFD).
bool nameToAnsi(std::u16string_view name, std::string& out);

// Data as the registry holds it (texts in UTF-16LE) from what an A function was given, and the
// size an A function hands it out in.
std::vector<std::uint8_t> storedData(DWORD type, const BYTE* data, DWORD size);
std::size_t ansiSize(std::uint32_t type, std::span<const std::uint8_t> data);

// A name's and a value's data's length as RegQueryInfoKeyA counts them: in UTF-16 units and stored
// bytes, as Windows does, or in the A functions' own bytes where those are more, so that a buffer of
// that size always takes what the A functions hand out.
DWORD nameLength(std::u16string_view name);
DWORD dataLength(std::uint32_t type, std::span<const std::uint8_t> data);

// Copies a name with its NUL where it fits; `length` is in characters without the NUL.
inline LONG copyName(std::string_view name, LPSTR buffer, LPDWORD length)
{
    if (name.size() >= *length)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}
// Copies data as an A function hands it out, or only says its size. A text stored without its NUL
// gets one where the buffer has room for it; the size said stays the stored one.
LONG copyData(std::uint32_t type, std::span<const std::uint8_t> data, LPBYTE buffer, LPDWORD size);
// A value's type and data as RegQueryValueExA hands them out. The type and size may be one
// variable: the buffer's size is read before the type is written.
LONG copyValue(std::uint32_t type, std::span<const std::uint8_t> data, LPDWORD typeOut, LPBYTE buffer, LPDWORD size);
// Writes data as an A function hands it out to a buffer of `available` bytes that has room for
// its ansiSize(), `needed`.
void writeData(std::uint32_t type, std::span<const std::uint8_t> data, std::size_t needed, LPBYTE buffer, DWORD available);
// After text of `needed` bytes: a NUL where the text has none at its end and the buffer has room.
inline void terminateText(LPBYTE buffer, std::size_t needed, DWORD available)
{
    if (available > needed && (needed == 0 || buffer[needed - 1] != 0))
        buffer[needed] = 0;
}

// A value's type and data, `needed` bytes in the A form that `write` puts in a buffer with room
// for them, as RegQueryValueExA hands them out. The type and size may be one variable: the
// buffer's size is read before the type is written.
template <typename Write>
LONG copyValueOut(std::uint32_t type, std::size_t needed, LPDWORD typeOut, LPBYTE buffer, LPDWORD size, Write&& write)
{
    if (buffer && !size)
        return ERROR_INVALID_PARAMETER;
    const DWORD available = size ? *size : 0;
    if (typeOut)
        *typeOut = type;
    if (!size)
        return ERROR_SUCCESS;
    *size = static_cast<DWORD>(needed);
    if (!buffer)
        return ERROR_SUCCESS;
    if (needed > available)
        return ERROR_MORE_DATA;
    write(available);
    return ERROR_SUCCESS;
}

// copyValue where the data's ansiSize() is known already; inline, as a listing calls it twice a value.
inline LONG copyValue(std::uint32_t type, std::span<const std::uint8_t> data, std::size_t ansiSize, LPDWORD typeOut,
                      LPBYTE buffer, LPDWORD size)
{
    return copyValueOut(type, ansiSize, typeOut, buffer, size,
                        [&](DWORD available) { writeData(type, data, ansiSize, buffer, available); });
}

// copyValue of text data converted to the A form already.
inline LONG copyText(std::uint32_t type, std::string_view ansi, LPDWORD typeOut, LPBYTE buffer, LPDWORD size)
{
    return copyValueOut(type, ansi.size(), typeOut, buffer, size, [&](DWORD available) {
        std::memcpy(buffer, ansi.data(), ansi.size());
        terminateText(buffer, ansi.size(), available);
    });
}

// A value as RegEnumValueA hands it out: a short data buffer leaves the name and its count alone and
// says the type and the data's size; a short name buffer still gets the type and the data, and the
// name and its count are left alone.
LONG copyEnumValueAndData(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data, LPSTR nameBuffer,
                          LPDWORD nameLength, LPDWORD typeOut, LPBYTE buffer, LPDWORD size);
inline LONG copyEnumValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data, LPSTR nameBuffer,
                          LPDWORD nameLength, LPDWORD typeOut, LPBYTE buffer, LPDWORD size)
{
    // A listing asks for the name alone.
    if (!typeOut && !buffer && !size)
        return copyName(name, nameBuffer, nameLength);
    return copyEnumValueAndData(name, type, data, nameBuffer, nameLength, typeOut, buffer, size);
}
// A key's class as RegQueryInfoKeyA hands it out: without a buffer, only its length; a buffer of no
// length gets nothing and the length stays 0; a short buffer gets what fits with its NUL,
// ERROR_MORE_DATA and the length of what it got.
LONG copyClass(const std::string& className, LPSTR buffer, LPDWORD length);

// The predefined key `key` stands for: Windows looks only at the low 32 bits of one, so garbage in
// the upper half of a 64-bit handle (or a zero- rather than sign-extended one) still names it.
// Inline, as every registry call starts with it.
inline HKEY canonicalKey(HKEY key)
{
    const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key));
    const std::uint32_t first = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(HKEY_CLASSES_ROOT));
    const std::uint32_t last = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(HKEY_USERS));
    if (low - first > last - first)
        return key;
    return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(low)));
}

void setFileTime(FILETIME* out, std::uint64_t time);

} // namespace win_registry
