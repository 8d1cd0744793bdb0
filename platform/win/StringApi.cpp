#include "win/StringApi.h"

#include "machine/Utf8.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char16_t Replacement = 0xFFFD;

// Every code page of this system is UTF-8: the ANSI and OEM ones included.
bool utf8CodePage(UINT codePage)
{
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

int fail(DWORD code)
{
    SetLastError(code);
    return 0;
}

// Writes `converted` the way both functions hand back a result: the size needed when the caller
// asks for it (capacity 0), else the whole text or nothing but ERROR_INSUFFICIENT_BUFFER.
template <typename Char>
int deliver(const std::basic_string<Char>& converted, Char* out, int capacity)
{
    if (converted.size() > static_cast<size_t>(INT32_MAX))
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    int size = static_cast<int>(converted.size());
    if (capacity == 0)
        return size;
    if (size > capacity)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, converted.data(), converted.size() * sizeof(Char));
    return size;
}

} // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar)
{
    if (!utf8CodePage(CodePage))
        return fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~MB_ERR_INVALID_CHARS) != 0)
        return fail(ERROR_INVALID_FLAGS);
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0
        || (cchWideChar > 0 && !lpWideCharStr))
        return fail(ERROR_INVALID_PARAMETER);
    // -1: through the terminating NUL, which is converted too.
    size_t size = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    const auto* text = reinterpret_cast<const unsigned char*>(lpMultiByteStr);

    std::u16string converted;
    converted.reserve(size);
    for (size_t at = 0; at < size;) {
        size_t length;
        char32_t c = machine::utf8::decode(text + at, size - at, length);
        at += length;
        if (c == machine::utf8::Invalid) {
            if (dwFlags & MB_ERR_INVALID_CHARS)
                return fail(ERROR_NO_UNICODE_TRANSLATION);
            converted += Replacement;
        } else if (c >= 0x10000) {
            c -= 0x10000;
            converted += static_cast<char16_t>(0xD800 + (c >> 10));
            converted += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            converted += static_cast<char16_t>(c);
        }
    }
    return deliver(converted, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar)
{
    if (!utf8CodePage(CodePage))
        return fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~WC_ERR_INVALID_CHARS) != 0)
        return fail(ERROR_INVALID_FLAGS);
    // UTF-8 can write every character, so a default character means nothing and is refused.
    if (lpDefaultChar || lpUsedDefaultChar)
        return fail(ERROR_INVALID_PARAMETER);
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0
        || (cbMultiByte > 0 && !lpMultiByteStr))
        return fail(ERROR_INVALID_PARAMETER);
    size_t size = static_cast<size_t>(cchWideChar);
    if (cchWideChar == -1) {
        size = 0;
        while (lpWideCharStr[size])
            ++size;
        ++size;
    }

    std::string converted;
    converted.reserve(size);
    for (size_t at = 0; at < size; ++at) {
        char32_t c = lpWideCharStr[at];
        if (c >= 0xD800 && c <= 0xDBFF && at + 1 < size && lpWideCharStr[at + 1] >= 0xDC00
            && lpWideCharStr[at + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (lpWideCharStr[at + 1] - 0xDC00);
            ++at;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (dwFlags & WC_ERR_INVALID_CHARS)
                return fail(ERROR_NO_UNICODE_TRANSLATION);
            c = Replacement;
        }
        machine::utf8::append(converted, c);
    }
    return deliver(converted, lpMultiByteStr, cbMultiByte);
}
