/*
 * Converts between what callers of the A functions pass or receive and what the registry holds:
 * UTF-8 text against UTF-16, access masks against granted rights, subkey texts against full paths.
 * Data going in is turned into stored bytes by storedData; data coming out is measured by ansiSize
 * first, and the measured size then decides whether writeData may touch the caller's buffer. The
 * functions keep no state between calls and report through Windows error codes, or a bool for
 * names. The order in which caller variables are read and written matters, because a caller may
 * pass one variable for two of them.
 */
#include "win/RegistryAnsi.h"

#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/text/Utf16.h"
#include "win/FileApi.h"

#include <algorithm>
#include <cstring>

namespace win_registry {

namespace text = machine::registry_text;

LONG grant(REGSAM desired, const std::function<bool()>& writable, REGSAM& granted)
{
    // Generic bits, MaximumAllowed and the WOW64 view flags are requests rather than rights, so
    // they are taken out here and the generic ones expanded below. For example, GenericRead with
    // KEY_SET_VALUE ends as 0x20019 | 0x0002 = 0x2001B.
    granted = desired & ~(rights::GenericRead | rights::GenericWrite | rights::GenericExecute | rights::GenericAll | rights::MaximumAllowed
                          | KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (desired & (rights::GenericRead | rights::GenericExecute))
        granted |= KEY_READ;
    if (desired & rights::GenericWrite)
        granted |= KEY_WRITE;
    if (desired & rights::GenericAll)
        granted |= KEY_ALL_ACCESS;
    // MaximumAllowed alone is not refused for want of write access: it falls back to KEY_READ. A
    // write right asked for by name beside it stays in the mask and still leads to
    // ERROR_ACCESS_DENIED.
    bool mayWrite = ((granted & WriteRights) || (desired & rights::MaximumAllowed)) && writable();
    if (desired & rights::MaximumAllowed)
        granted |= mayWrite ? KEY_ALL_ACCESS : KEY_READ;
    if ((granted & WriteRights) && !mayWrite)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

LONG subkeyPath(const std::u16string& base, LPCSTR subKey, std::u16string& path)
{
    // A null or empty subkey names the base key itself, so the result is set before the text is
    // looked at. After an error `path` may hold the base or a partly built path.
    path = base;
    if (!subKey || !*subKey)
        return ERROR_SUCCESS;
    if (*subKey == '\\')
        return BadPathname;
    std::u16string relative = text::toUtf16(subKey);
    for (std::size_t start = 0; start < relative.size();) {
        // find gives npos for the last component, which min turns into the end of the text. With
        // base "A", the text "B\\C\" has the components B, an empty one and C, and gives "A\B\C".
        std::size_t stop = std::min(relative.find(u'\\', start), relative.size());
        if (stop - start > MAX_KEY_NAME_LENGTH)
            return ERROR_INVALID_PARAMETER;
        if (stop > start) {
            if (!path.empty())
                path += u'\\';
            path.append(relative, start, stop - start);
        }
        start = stop + 1;
    }
    return ERROR_SUCCESS;
}

std::u16string wow64Path(const std::u16string& path, REGSAM access)
{
    constexpr std::u16string_view Software = u"Software";
    constexpr std::u16string_view Node = u"Wow6432Node";
    // The character after the prefix must be a backslash or the end, so that "SoftwareX" is not
    // taken for Software.
    if (!(access & KEY_WOW64_32KEY) || (access & KEY_WOW64_64KEY) || path.size() < Software.size()
        || !text::equalFolded(std::u16string_view(path).substr(0, Software.size()), Software)
        || (path.size() > Software.size() && path[Software.size()] != u'\\'))
        return path;
    // For "Software" alone the start is held to 8, the end of the path; 9 would make substr throw.
    std::u16string_view rest = std::u16string_view(path).substr(std::min(path.size(), Software.size() + 1));
    if (rest.size() >= Node.size() && text::equalFolded(rest.substr(0, Node.size()), Node)
        && (rest.size() == Node.size() || rest[Node.size()] == u'\\'))
        return path;
    // The caller's own spelling of Software is kept: "software\Foo" becomes
    // "software\Wow6432Node\Foo".
    std::u16string out = path.substr(0, Software.size()) + u"\\" + std::u16string(Node);
    if (!rest.empty())
        out += u"\\" + std::u16string(rest);
    return out;
}

bool nameFromAnsi(LPCSTR name, std::u16string& out)
{
    // A null name is treated as the empty one. `out` is left alone when the conversion fails.
    auto exact = machine::exactUtf8ToUtf16(name ? name : "");
    if (!exact)
        return false;
    out = std::move(*exact);
    return true;
}

bool nameToAnsi(std::u16string_view name, std::string& out)
{
    // `out` is overwritten even when the result is false, so a caller must check the result before
    // using the text.
    text::assignUtf8(out, name);
    return text::isExactUtf8(name, out);
}

std::vector<std::uint8_t> storedData(DWORD type, const BYTE* data, DWORD size)
{
    if (!machine::isTextType(type))
        return std::vector<std::uint8_t>(data, data + size);
    std::u16string units = text::toUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    // The ANSI path stores a text given without its NUL with one, so that it reads back terminated.
    if (size && data[size - 1])
        units.push_back(u'\0');
    std::vector<std::uint8_t> out;
    out.reserve(units.size() * 2);
    // The low byte goes first whatever the host's byte order: "ab" given without a NUL is stored
    // as 61 00 62 00 00 00. Empty text stays empty.
    for (char16_t c : units) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

std::size_t ansiSize(std::uint32_t type, std::span<const std::uint8_t> data)
{
    return machine::isTextType(type) ? text::utf8SizeOfData(data) : data.size();
}

DWORD nameLength(std::u16string_view name)
{
    // Three characters of three UTF-8 bytes each count 9 rather than 3.
    return static_cast<DWORD>(std::max(name.size(), text::toUtf8(name).size()));
}

DWORD dataLength(std::uint32_t type, std::span<const std::uint8_t> data)
{
    return static_cast<DWORD>(std::max(data.size(), ansiSize(type, data)));
}

void writeData(std::uint32_t type, std::span<const std::uint8_t> data, std::size_t needed, LPBYTE buffer, DWORD available)
{
    if (machine::isTextType(type)) {
        text::writeUtf8OfData(data, reinterpret_cast<char*>(buffer));
        terminateText(buffer, needed, available);
    } else {
        std::memcpy(buffer, data.data(), data.size());
    }
}

namespace {

// Takes the size already measured, so that the conversion is not measured again. The needed size
// is stored before the fit is checked, which lets a caller given ERROR_MORE_DATA retry with a
// large enough buffer.
LONG copyData(std::uint32_t type, std::span<const std::uint8_t> data, std::size_t needed, LPBYTE buffer, LPDWORD size)
{
    if (!size)
        return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD available = *size;
    *size = static_cast<DWORD>(needed);
    if (!buffer)
        return ERROR_SUCCESS;
    if (needed > available)
        return ERROR_MORE_DATA;
    writeData(type, data, needed, buffer, available);
    return ERROR_SUCCESS;
}

// Writes the type and the data's size (or the data) once the buffer's size is read.
LONG typeAndData(std::uint32_t type, std::span<const std::uint8_t> data, std::size_t needed, LPDWORD typeOut, LPBYTE buffer,
                 LPDWORD size, DWORD available)
{
    // If `typeOut` and `size` are the same variable, this write destroys the buffer's size;
    // putting `available` back below lets copyData compare with the real one.
    if (typeOut)
        *typeOut = type;
    if (!size)
        return ERROR_SUCCESS;
    *size = available;
    return copyData(type, data, needed, buffer, size);
}

LONG typeAndData(std::uint32_t type, std::span<const std::uint8_t> data, LPDWORD typeOut, LPBYTE buffer, LPDWORD size,
                 DWORD available)
{
    // Without a size variable nothing uses the measurement, so the text is not walked for it.
    return typeAndData(type, data, size ? ansiSize(type, data) : 0, typeOut, buffer, size, available);
}

} // namespace

LONG copyData(std::uint32_t type, std::span<const std::uint8_t> data, LPBYTE buffer, LPDWORD size)
{
    return copyData(type, data, size ? ansiSize(type, data) : 0, buffer, size);
}

LONG copyValue(std::uint32_t type, std::span<const std::uint8_t> data, LPDWORD typeOut, LPBYTE buffer, LPDWORD size)
{
    return copyValue(type, data, size ? ansiSize(type, data) : 0, typeOut, buffer, size);
}

LONG copyEnumValueAndData(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data, LPSTR nameBuffer,
                          LPDWORD nameLength, LPDWORD typeOut, LPBYTE buffer, LPDWORD size)
{
    if (buffer && !size)
        return ERROR_INVALID_PARAMETER;
    const DWORD available = size ? *size : 0;
    // Checked before anything is written. Passing a null buffer on makes typeAndData report the
    // type and needed size without copying.
    if (buffer && ansiSize(type, data) > available) {
        typeAndData(type, data, typeOut, nullptr, size, available);
        return ERROR_MORE_DATA;
    }
    // The data is handed out even where the name does not fit; the name and its count are not.
    LONG result = typeAndData(type, data, typeOut, buffer, size, available);
    // Equality is too short as well, since the NUL needs a place: a name of 5 bytes takes a count
    // of at least 6.
    if (name.size() >= *nameLength)
        return ERROR_MORE_DATA;
    copyName(name, nameBuffer, nameLength);
    return result;
}

LONG copyClass(const std::string& className, LPSTR buffer, LPDWORD length)
{
    const DWORD available = *length;
    if (!buffer) {
        *length = static_cast<DWORD>(className.size());
        return ERROR_SUCCESS;
    }
    if (available == 0)
        return ERROR_SUCCESS;
    if (className.size() < available) {
        // The extra byte is the NUL that std::string keeps after its text.
        std::memcpy(buffer, className.data(), className.size() + 1);
        *length = static_cast<DWORD>(className.size());
        return ERROR_SUCCESS;
    }
    // What fits before the NUL, in whole characters; the length said is that part's.
    std::size_t copied = available - 1;
    // Steps back while the first byte left out is a UTF-8 continuation byte (10xxxxxx). For the
    // bytes 61 C3 A9 and a buffer of 3, `copied` goes from 2 to 1, so only "a" is handed out and
    // the length is 1.
    while (copied > 0 && (static_cast<unsigned char>(className[copied]) & 0xC0) == 0x80)
        --copied;
    std::memcpy(buffer, className.data(), copied);
    buffer[copied] = '\0';
    *length = static_cast<DWORD>(copied);
    return ERROR_MORE_DATA;
}

void setFileTime(FILETIME* out, std::uint64_t time)
{
    // The time is optional for the caller, so a null pointer is passed over.
    if (!out)
        return;
    out->dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFFu);
    out->dwHighDateTime = static_cast<DWORD>(time >> 32);
}

} // namespace win_registry
