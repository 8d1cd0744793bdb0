#include "win/StringApi.h"

#include "machine/text/Utf16.h"

#include <cstdint>
#include <optional>
#include <cstring>
#include <string>

namespace {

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
    const std::string_view text(lpMultiByteStr, size);
    std::optional<std::u16string> converted
        = dwFlags & MB_ERR_INVALID_CHARS ? machine::exactUtf8ToUtf16(text) : machine::utf8ToUtf16(text);
    if (!converted)
        return fail(ERROR_NO_UNICODE_TRANSLATION);
    return deliver(*converted, lpWideCharStr, cchWideChar);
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

    const std::u16string_view text(lpWideCharStr, size);
    std::optional<std::string> converted
        = dwFlags & WC_ERR_INVALID_CHARS ? machine::exactUtf16ToUtf8(text) : machine::utf16ToUtf8(text);
    if (!converted)
        return fail(ERROR_NO_UNICODE_TRANSLATION);
    return deliver(*converted, lpMultiByteStr, cbMultiByte);
}
