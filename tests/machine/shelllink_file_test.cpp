// The link file format: what the reader refuses, what an ID-list target looks like, and a link
// that Wine wrote.

#include "machine/links/ShellLinkFile.h"
#include "machine/text/Utf16.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytesOf(const fs::path& file)
{
    std::string text = testing_support::readFile(file);
    return {text.begin(), text.end()};
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}

// The reader must stop at every cut and every offset that points outside, without reading past the end.
TEST(ShellLinkFileTest, DecodeRejectsEveryTruncationAndBadOffset)
{
    machine::ShellLinkData data;
    data.targetPath = "C:\\Tools\\Backup.Agent.exe";
    data.description = "Backup.Agent.Lnk";
    data.arguments = "-x";
    auto bytes = machine::encodeShellLink(data);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(machine::decodeShellLink(*bytes), data);

    // Everything but the 4-byte terminal block is needed.
    for (std::size_t size = 0; size + 4 < bytes->size(); ++size) {
        std::vector<std::uint8_t> cut(bytes->begin(), bytes->begin() + size);
        EXPECT_FALSE(machine::decodeShellLink(cut)) << size;
    }

    const std::size_t info = 0x4C;
    for (std::size_t field : {info + 0, info + 4, info + 16, info + 28}) {
        auto bad = *bytes;
        for (int i = 0; i < 4; ++i)
            bad[field + i] = 0xFF;
        EXPECT_FALSE(machine::decodeShellLink(bad)) << field;
    }
    // A base path whose terminator is cut off by the end of the LinkInfo.
    auto unterminated = *bytes;
    const std::uint32_t infoSize = le32(unterminated, info);
    unterminated[info + 28] = static_cast<std::uint8_t>(infoSize - 1);
    unterminated[info + 29] = unterminated[info + 30] = unterminated[info + 31] = 0;
    unterminated[info + infoSize - 1] = 'x';
    EXPECT_FALSE(machine::decodeShellLink(unterminated));
}

// A target outside ASCII is named by an ID list of Unicode names instead of a LinkInfo, whose path
// a reader takes in its own ANSI code page. It reads back whole; every cut is refused.
TEST(ShellLinkFileTest, TargetOutsideAsciiIsAnIdList)
{
    for (const char* target : {"C:\\d\xC3\xA9\\t.bat", "D:\\\xE6\x97\xA5\xE6\x9C\xAC\\sub dir\\u.bat", "C:\\\xC3\xA9"}) {
        SCOPED_TRACE(target);
        machine::ShellLinkData data;
        data.targetPath = target;
        data.description = "t.Lnk";
        auto bytes = machine::encodeShellLink(data);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(le32(*bytes, 0x14) & 0x3u, 0x1u); // an ID list, no LinkInfo
        EXPECT_EQ(machine::decodeShellLink(*bytes), data);
        for (std::size_t size = 0; size + 4 < bytes->size(); ++size) {
            std::vector<std::uint8_t> cut(bytes->begin(), bytes->begin() + size);
            EXPECT_FALSE(machine::decodeShellLink(cut)) << size;
        }
    }
    machine::ShellLinkData ascii;
    ascii.targetPath = "C:\\Tools\\t.bat";
    EXPECT_EQ(le32(*machine::encodeShellLink(ascii), 0x14) & 0x3u, 0x2u);
}

// A link written by Wine's shell (an ID list, the short LinkInfo header, an ANSI base path, and a name
// whose count includes its NUL).
TEST(ShellLinkFileTest, ReadsALinkThatWineWrote)
{
    auto link = machine::decodeShellLink(bytesOf(fs::path(PELLOMARCH_TEST_DATA) / "shelllink-wine.lnk"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->targetPath, "C:\\Tools\\mark.bat");
    EXPECT_EQ(link->description, "mark.Lnk");
    EXPECT_EQ(link->showCommand, 1u);
}

TEST(ShellLinkFileTest, TextsConvertBetweenUtf8AndUtf16)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"plain", u"plain"},
        {"M\xC3\xA4rk \xE2\x82\xAC", u"M\u00E4rk \u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(machine::utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(machine::utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
    EXPECT_EQ(machine::utf8ToUtf16("a\xC3" "b\xFF"), u"a\uFFFDb\uFFFD");
    EXPECT_EQ(machine::utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

} // namespace
