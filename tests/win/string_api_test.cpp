#include "win/StringApi.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::u16string toWide(const std::string& text, int length)
{
    int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    std::u16string out(static_cast<size_t>(needed), u'?');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), needed), needed) << text;
    return out;
}

TEST(MultiByteToWideChar, LengthsAndTerminator)
{
    // -1 converts through the NUL and counts it.
    EXPECT_EQ(toWide("C:\\x.Lnk", -1), std::u16string(u"C:\\x.Lnk\0", 9));
    EXPECT_EQ(toWide("abc", 2), u"ab");
    EXPECT_EQ(toWide(std::string("a\0b", 3), 3), std::u16string(u"a\0b", 3));
    EXPECT_EQ(toWide("caf\xc3\xa9 \xe2\x82\xac", -1), std::u16string(u"caf\u00e9 \u20ac\0", 7));
    EXPECT_EQ(toWide("\xf0\x9f\x98\x80", 4), u"\U0001F600");
    EXPECT_EQ(toWide("\xef\x81\x9c", -1), std::u16string(u"\uF05C\0", 2));
}

TEST(MultiByteToWideChar, InvalidSequencesBecomeReplacements)
{
    struct Case {
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {"a\xff" "b", u"a\uFFFDb"},
        {"\xc0\x80", u"\uFFFD\uFFFD"},             // overlong
        {"\xe2\x82", u"\uFFFD"},                   // cut short: one maximal subpart
        {"\xe2\x82x", u"\uFFFDx"},
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},   // an encoded surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\x80\x80", u"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toWide(c.bytes, static_cast<int>(c.bytes.size())), c.wide);
        WCHAR buffer[8];
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                      buffer, 8),
                  0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

TEST(MultiByteToWideChar, BufferAndArgumentErrors)
{
    WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, buffer, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, buffer, 4), 4);

    struct Case {
        UINT codePage;
        DWORD flags;
        const char* text;
        int length;
        WCHAR* out;
        int capacity;
        DWORD error;
    } cases[] = {
        {CP_ACP, 0, nullptr, -1, buffer, 4, ERROR_INVALID_PARAMETER},
        {CP_ACP, 0, "a", 0, buffer, 4, ERROR_INVALID_PARAMETER},
        {CP_ACP, 0, "a", -2, buffer, 4, ERROR_INVALID_PARAMETER},
        {CP_ACP, 0, "a", 1, nullptr, 4, ERROR_INVALID_PARAMETER},
        {CP_ACP, 0, "a", 1, buffer, -1, ERROR_INVALID_PARAMETER},
        {1252, 0, "a", 1, buffer, 4, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0x1, "a", 1, buffer, 4, ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.text, c.length, c.out, c.capacity), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(WideCharToMultiByte, RoundTripAndLoneSurrogates)
{
    struct Case {
        std::u16string wide;
        std::string bytes;
    } cases[] = {
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {u"a\xD800" "b", "a\xef\xbf\xbd" "b"},
        {u"\xDC00\xD800", "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        int length = static_cast<int>(c.wide.size());
        int needed = WideCharToMultiByte(CP_ACP, 0, c.wide.data(), length, nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<size_t>(needed), '?');
        EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, c.wide.data(), length, out.data(), needed, nullptr, nullptr), needed);
        EXPECT_EQ(out, c.bytes);
    }
    char buffer[8];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20ac", -1, buffer, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(buffer, "\xe2\x82\xac");
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20ac", -1, buffer, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, buffer, 8, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xD800", 1, buffer, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

} // namespace
