#include "machine/paths/WindowsName.h"

#include <gtest/gtest.h>

using namespace machine;

namespace {

TEST(WindowsNameTest, ShortNamesByTheWindows95Rule)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    } cases[] = {
        {{"Start Menu"}, {"STARTM~1"}},
        {{"Programs", "startup", "README.txt", "a.b"}, {"PROGRAMS", "STARTUP", "README.TXT", "A.B"}},
        // Name order, not listing order, hands out the tails.
        {{"ProgramData", "Program Files (x86)", "Program Files"}, {"PROGRA~3", "PROGRA~2", "PROGRA~1"}},
        {{"A file.doc", "A long filename.txt", "Long Document.html"}, {"AFILE~1.DOC", "ALONGF~1.TXT", "LONGDO~1.HTM"}},
        {{"This is a really long filename.123.456.789.txt", "This is a really long filename.123.456.789."},
         {"THISIS~1.TXT", "THISIS~1.789"}},
        // A name that is its own short name keeps its slot.
        {{"Start Menu", "STARTM~1"}, {"STARTM~2", "STARTM~1"}},
        {{".bashrc", "[]", "a+b=c;d,e"}, {"BASHRC~1", "", "ABCDE~1"}},
        {{"caf\xc3\xa9 menu.txt"}, {"CAFMEN~1.TXT"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortNames(c.names), c.expected) << c.names[0];
}

TEST(WindowsNameTest, TailsPastNineShortenTheBase)
{
    std::vector<std::string> names;
    for (int i = 0; i < 11; ++i)
        names.push_back("Document number " + std::to_string(100 + i) + ".txt");
    std::vector<std::string> shorts = shortNames(names);
    EXPECT_EQ(shorts[0], "DOCUME~1.TXT");
    EXPECT_EQ(shorts[8], "DOCUME~9.TXT");
    EXPECT_EQ(shorts[9], "DOCUM~10.TXT");
    EXPECT_EQ(shorts[10], "DOCUM~11.TXT");
}

TEST(WindowsNameTest, NumericTail)
{
    for (const char* yes : {"startm~1", "PROGR~12", "a~1.txt", "DOCUM~10.TXT"})
        EXPECT_TRUE(hasNumericTail(yes)) << yes;
    for (const char* no : {"startup", "~1", "abc~", "a~b", "toolongname~1", "a~1x"})
        EXPECT_FALSE(hasNumericTail(no)) << no;
}

TEST(WindowsNameTest, PatternsAndCase)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"x.Lnk", "*.*", true},     {"noext", "*.*", true},     {"noext", "*", true},
        {"x.lnk", "*.LNK", true},   {"x.lnk.bak", "*.lnk", false}, {"abc", "a?c", true},
        {"ac", "a?c", false},       {"readme", "readme.*", true}, {"readme.txt", "readme.*", true},
        {"aXbXc", "a*b*c", true},   {"aXbXd", "a*b*c", false},  {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesPattern(foldedName(c.name), foldedName(c.pattern)), c.matches) << c.name << " " << c.pattern;
    EXPECT_TRUE(sameWindowsName("Start Menu", "START MENU"));
    EXPECT_FALSE(sameWindowsName("a", "a "));
    // Bytes that are no UTF-8 only equal themselves.
    EXPECT_FALSE(sameWindowsName("\xff", "\xfe"));
}

} // namespace
