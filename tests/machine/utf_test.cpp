// The machine's one UTF-8 decoder and its UTF-16 conversion: what is refused and what round-trips.

#include "machine/registry/RegistryText.h"
#include "machine/text/Utf16.h"
#include "machine/text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct IllFormed {
    const char* what;
    std::string bytes;
};

const IllFormed IllFormedCases[] = {
    {"overlong NUL, two bytes", "\xC0\x80"},
    {"overlong '/', two bytes", "\xC1\xAF"},
    {"overlong NUL, three bytes", "\xE0\x80\x80"},
    {"overlong U+07FF, three bytes", "\xE0\x9F\xBF"},
    {"overlong NUL, four bytes", "\xF0\x80\x80\x80"},
    {"overlong U+FFFF, four bytes", "\xF0\x8F\xBF\xBF"},
    {"high surrogate U+D800", "\xED\xA0\x80"},
    {"low surrogate U+DFFF", "\xED\xBF\xBF"},
    {"surrogate pair encoded separately", "\xED\xA0\xBD\xED\xB8\x80"},
    {"U+110000", "\xF4\x90\x80\x80"},
    {"lead byte F5", "\xF5\x80\x80\x80"},
    {"lead byte FF", "\xFF"},
    {"lone continuation byte", "\x80"},
    {"truncated two-byte", "\xC3"},
    {"truncated three-byte", "\xE2\x82"},
    {"truncated four-byte", "\xF0\x9F\x98"},
    {"truncated before ASCII", "\xE2\x82" "A"},
};

TEST(Utf8, IllFormedSequencesAreRefused)
{
    for (const IllFormed& c : IllFormedCases) {
        const std::string text = "a" + c.bytes + "b";
        EXPECT_FALSE(machine::utf8::isValid(text)) << c.what;
        EXPECT_FALSE(machine::exactUtf8ToUtf16(text)) << c.what;
        EXPECT_FALSE(machine::registry_text::isValidUtf8(text)) << c.what;
        // Replaced, never decoded into a character; the ASCII around it survives.
        const std::u16string replaced = machine::utf8ToUtf16(text);
        ASSERT_GE(replaced.size(), 3u) << c.what;
        EXPECT_EQ(replaced.front(), u'a') << c.what;
        EXPECT_EQ(replaced.back(), u'b') << c.what;
        for (char16_t unit : replaced.substr(1, replaced.size() - 2))
            EXPECT_TRUE(unit == 0xFFFD || unit == u'A') << c.what;
    }
}

TEST(Utf8, MaximalIllFormedPartsBecomeOneReplacementEach)
{
    EXPECT_EQ(machine::utf8ToUtf16("\xE2\x82" "A"), u"\uFFFDA");
    EXPECT_EQ(machine::utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(machine::utf8ToUtf16("\xF0\x9F\x98" "\xC3\xA9"), u"\uFFFD\u00E9");
}

TEST(Utf8, WellFormedTextRoundTrips)
{
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {std::string("\0", 1), std::u16string(1, u'\0')},
        {"\x7F", u"\x7F"},
        {"\xC2\x80", u"\u0080"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBD", u"\uFFFD"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", u"Gr\u00FC\u00DF \u20AC \U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(machine::utf8::isValid(c.utf8)) << c.utf8;
        EXPECT_EQ(machine::exactUtf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(machine::exactUtf16ToUtf8(c.utf16), c.utf8) << c.utf8;
        EXPECT_EQ(machine::registry_text::toUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(machine::registry_text::toUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf16, LoneSurrogatesAreRefusedOrReplaced)
{
    const std::u16string cases[] = {
        std::u16string(1, char16_t(0xD800)),
        std::u16string(1, char16_t(0xDC00)),
        std::u16string{char16_t(0xDC00), char16_t(0xD800)}, // a pair the wrong way round
        std::u16string{u'x', char16_t(0xDBFF)},
    };
    for (const std::u16string& c : cases) {
        EXPECT_FALSE(machine::exactUtf16ToUtf8(c));
        const std::string replaced = machine::utf16ToUtf8(c);
        EXPECT_NE(replaced.find("\xEF\xBF\xBD"), std::string::npos);
        EXPECT_TRUE(machine::utf8::isValid(replaced));
    }
}

} // namespace
