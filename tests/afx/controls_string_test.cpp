#include "afx/CString.h"
#include "resdata/ResourceData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CString, ConstructsFromPointerCountAndCharacter)
{
    EXPECT_EQ(CString("abc"), "abc");
    EXPECT_TRUE(CString(static_cast<LPCTSTR>(nullptr)).IsEmpty());
    EXPECT_EQ(CString("abcdef", 3), "abc");
    EXPECT_TRUE(CString("abc", 0).IsEmpty());
    EXPECT_EQ(CString('x', 3), "xxx");
    EXPECT_TRUE(CString('x', 0).IsEmpty());
    // The count may take in a NUL; the length counts it.
    EXPECT_EQ(CString("a\0b", 3).GetLength(), 3);
}

TEST(CString, ConcatenatesAndCompares)
{
    CString s = "Start";
    s += "m~1";
    s += '\\';
    s += CString("x");
    EXPECT_EQ(s, "Startm~1\\x");
    EXPECT_EQ("<" + s + '>', "<Startm~1\\x>");
    EXPECT_TRUE(CString("Registry") != "registry");
    EXPECT_TRUE("Registry" == CString("Registry"));
    EXPECT_LT(CString("A"), CString("B"));
    EXPECT_LT("A", CString("a"));
    EXPECT_LT(CString("ab"), "abc");
    EXPECT_EQ(CString("abc").Compare("abd"), -1);
    EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
    EXPECT_GT(CString("b").CompareNoCase("A"), 0);
}

TEST(CString, ExtractsWithClampedCounts)
{
    const CString s = "Backup.Agent.exe";
    struct Case {
        CString got;
        const char* want;
    };
    const Case cases[] = {
        {s.Left(6), "Backup"},         {s.Left(-1), ""},        {s.Left(99), "Backup.Agent.exe"},
        {s.Right(3), "exe"},           {s.Right(99), "Backup.Agent.exe"}, {s.Right(-2), ""},
        {s.Mid(7), "Agent.exe"},       {s.Mid(7, 5), "Agent"},  {s.Mid(-3, 2), "Ba"},
        {s.Mid(16), ""},               {s.Mid(99, 2), ""},      {s.Mid(3, -1), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(CString, FindsForwardAndBackward)
{
    const CString s = "Backup.Agent.exe";
    EXPECT_EQ(s.Find('.'), 6);
    EXPECT_EQ(s.Find('.', 7), 12);
    EXPECT_EQ(s.Find('.', 99), -1);
    EXPECT_EQ(s.Find('.', -1), -1);
    EXPECT_EQ(s.Find("Agent"), 7);
    EXPECT_EQ(s.Find("agent"), -1);
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.ReverseFind('.'), 12);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(CString().ReverseFind('.'), -1);
}

TEST(CString, ChangesCaseAndTrims)
{
    CString s = "  Mixed Case\t\n";
    s.TrimLeft();
    EXPECT_EQ(s, "Mixed Case\t\n");
    s.TrimRight();
    EXPECT_EQ(s, "Mixed Case");
    EXPECT_EQ(CString(s).MakeUpper(), "MIXED CASE");
    EXPECT_EQ(CString(s).MakeLower(), "mixed case");
    CString dots = "..a.b..";
    dots.TrimLeft('.');
    dots.TrimRight('.');
    EXPECT_EQ(dots, "a.b");
    CString blank = "   ";
    blank.TrimRight();
    EXPECT_TRUE(blank.IsEmpty());
    CString allDots = "...";
    allDots.TrimRight('.');
    EXPECT_TRUE(allDots.IsEmpty());
}

TEST(CString, IndexesAndRefusesOutOfRange)
{
    CString s = "abc";
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[std::size_t{1}], 'b');
    EXPECT_EQ(s.GetAt(2), 'c');
    s.SetAt(1, 'X');
    EXPECT_EQ(s, "aXc");
    EXPECT_THROW(s.GetAt(3), std::out_of_range);
    EXPECT_THROW(s.GetAt(-1), std::out_of_range);
    EXPECT_STREQ(static_cast<LPCTSTR>(CString()), "");
}

TEST(CString, FormatsLongTexts)
{
    CString s;
    s.Format("%s-%d-%c", "run", 42, 'x');
    EXPECT_EQ(s, "run-42-x");
    const std::string longText(5000, 'q');
    s.Format("[%s]", longText.c_str());
    EXPECT_EQ(s.GetLength(), 5002);
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, LendsItsBuffer)
{
    CString s = "keep";
    char* p = s.GetBuffer(260);
    EXPECT_STREQ(p, "keep");
    std::strcpy(p, "C:\\WINDOWS");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "C:\\WINDOWS");
    EXPECT_EQ(s.GetLength(), 10);

    p = s.GetBufferSetLength(3);
    EXPECT_EQ(s.GetLength(), 3);
    p[0] = 'D';
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, "D:");

    // A buffer filled without a terminator of its own still ends at the length asked for.
    CString t;
    p = t.GetBuffer(4);
    std::memcpy(p, "abcd", 4);
    t.ReleaseBuffer();
    EXPECT_EQ(t, "abcd");
}

TEST(CString, LoadsFromTheStringTable)
{
    static const afx::res::StringEntry strings[] = {{57344, "Pellomarch"}, {100, "Two  blanks."}};
    static const afx::res::Module module = {1033, strings, 2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                            nullptr, 0, nullptr, 0, nullptr, 0};
    const afx::res::Module* before = afx::res::CurrentModule();
    afx::res::RegisterModule(&module);
    CString s = "unchanged";
    EXPECT_TRUE(s.LoadString(57344));
    EXPECT_EQ(s, "Pellomarch");
    EXPECT_TRUE(s.LoadString(100));
    EXPECT_EQ(s, "Two  blanks.");
    s = "unchanged";
    EXPECT_FALSE(s.LoadString(4711));
    EXPECT_EQ(s, "unchanged");
    afx::res::RegisterModule(before);
}

} // namespace
