// The export and import text of Wine's registry tool.

#include "machine/live/RegeditText.h"
#include "machine/registry/RegistryTypes.h"

#include <gtest/gtest.h>

using namespace machine;

namespace {

std::string utf16File(std::u16string_view text)
{
    std::string out = "\xFF\xFE";
    for (char16_t c : text)
        out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
    return out;
}

std::vector<std::uint8_t> sz(std::u16string_view text)
{
    std::vector<std::uint8_t> out;
    for (char16_t c : text)
        out.push_back(static_cast<std::uint8_t>(c & 0xFF)), out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.insert(out.end(), {0, 0});
    return out;
}

// As Wine 8's `reg export` writes a key and its subkey.
TEST(RegeditTextTest, ReadsWhatWinesExportWrites)
{
    std::string file = utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                 u"[HKEY_LOCAL_MACHINE\\Software\\Test]\r\n"
                                 u"@=\"default\"\r\n"
                                 u"\"/f -x \\\"q\\\" \\\\b \u00e9\u65e5\"=\"C:\\\\x\\\\ \\\"q\\\" %PATH%\\nline2\\\\\"\r\n"
                                 u"\"cr\"=\"a\\rb\tc\"\r\n"
                                 u"\"dw\"=dword:00000110\r\n"
                                 u"\"long\"=hex:00,01,02,\\\r\n  03,04\r\n"
                                 u"\"multi\"=hex(7):61,00,00,00,00,00\r\n"
                                 u"\"t9\"=hex(9):01\r\n"
                                 u"\"empty\"=hex:\r\n"
                                 u"\r\n"
                                 u"[HKEY_LOCAL_MACHINE\\Software\\Test\\Sub]\r\n"
                                 u"\r\n");
    std::optional<std::vector<RegeditKey>> keys = parseRegedit(file);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 2u);
    EXPECT_EQ((*keys)[1].path, u"HKEY_LOCAL_MACHINE\\Software\\Test\\Sub");
    EXPECT_TRUE((*keys)[1].values.empty());
    const std::vector<RegistryValue>& v = (*keys)[0].values;
    ASSERT_EQ(v.size(), 8u);
    struct Expected {
        std::u16string name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    } expected[] = {
        {u"", REG_SZ, sz(u"default")},
        {u"/f -x \"q\" \\b \u00e9\u65e5", REG_SZ, sz(u"C:\\x\\ \"q\" %PATH%\nline2\\")},
        {u"cr", REG_SZ, sz(u"a\rb\tc")},
        {u"dw", REG_DWORD, {0x10, 0x01, 0, 0}},
        {u"long", REG_BINARY, {0, 1, 2, 3, 4}},
        {u"multi", REG_MULTI_SZ, {0x61, 0, 0, 0, 0, 0}},
        {u"t9", 9, {1}},
        {u"empty", REG_BINARY, {}},
    };
    for (std::size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].name, expected[i].name);
        EXPECT_EQ(v[i].type, expected[i].type);
        EXPECT_EQ(v[i].data, expected[i].data);
    }
}

TEST(RegeditTextTest, RefusesWhatIsNoExport)
{
    const char16_t* texts[] = {
        u"REGEDIT4\r\n",
        u"Windows Registry Editor Version 5.00\r\n\"x\"=\"value before any key\"\r\n",
        u"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=hex:0g\r\n",
        u"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=dword:1\r\n",
        u"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"unterminated=\"x\"\r\n",
        u"Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A\r\n",
    };
    for (const char16_t* text : texts)
        EXPECT_FALSE(parseRegedit(utf16File(text))) << testing::PrintToString(std::u16string(text));
    EXPECT_FALSE(parseRegedit("Windows Registry Editor Version 5.00\r\n")); // not UTF-16
}

// Every change as the import reads it: data as hex of its own type, names escaped.
TEST(RegeditTextTest, WritesChangesForAnImport)
{
    const std::u16string key = u"HKEY_CURRENT_USER\\Software\\Test";
    std::vector<RegeditChange> changes = {
        {RegeditChange::Kind::CreateKey, key + u"\\New", {}},
        {RegeditChange::Kind::SetValue, key, {u"a \"b\" \\c\nd", REG_SZ, {0x41, 0, 0, 0}}},
        {RegeditChange::Kind::SetValue, key, {u"", REG_DWORD, {1, 0, 0, 0}}},
        {RegeditChange::Kind::DeleteValue, key, {u"old", 0, {}}},
        {RegeditChange::Kind::DeleteKey, key + u"\\Gone", {}},
        {RegeditChange::Kind::SetValue, key, {u"e", REG_BINARY, {}}},
    };
    std::optional<std::string> text = formatRegedit(changes);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, utf16File(u"Windows Registry Editor Version 5.00\r\n"
                               u"\r\n[HKEY_CURRENT_USER\\Software\\Test\\New]\r\n"
                               u"\r\n[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                               u"\"a \\\"b\\\" \\\\c\\nd\"=hex(1):41,00,00,00\r\n"
                               u"@=hex(4):01,00,00,00\r\n"
                               u"\"old\"=-\r\n"
                               u"\r\n[-HKEY_CURRENT_USER\\Software\\Test\\Gone]\r\n"
                               u"\r\n[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                               u"\"e\"=hex(3):\r\n"));
    for (const char16_t* bad : {u"HKEY_CURRENT_USER\\a]b", u"HKEY_CURRENT_USER\\a\nb", u""})
        EXPECT_FALSE(formatRegedit({{RegeditChange::Kind::CreateKey, bad, {}}}));
}

} // namespace
