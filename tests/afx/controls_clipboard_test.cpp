// The clipboard through USER32's calls, over the desktop's: what a program puts there is what
// other programs paste, what they copied is what it reads, in both text formats.

#include "controls_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

HGLOBAL textBlock(const std::string& text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

TEST(Clipboard, APutTextIsWhatOthersPasteAndTheirsIsWhatItReads)
{
    controls_test::HostWnd host;
    ASSERT_TRUE(host.OpenClipboard());
    EXPECT_FALSE(OpenClipboard(nullptr)) << "opened twice";
    ASSERT_TRUE(EmptyClipboard());
    const std::string command = "C:\\Tools\\updater.exe /quiet \xC3\xA9t\xC3\xA9";
    const HGLOBAL block = textBlock(command);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(command.c_str()));

    QGuiApplication::clipboard()->setText(QStringLiteral("Notes \u00e9 C:\\notes.exe"));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(host.m_hWnd));
    const HANDLE narrow = GetClipboardData(CF_TEXT);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(narrow)), "Notes \xC3\xA9 C:\\notes.exe");
    GlobalUnlock(narrow);
    const HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), u"Notes \u00e9 C:\\notes.exe");
    GlobalUnlock(wide);
    EXPECT_EQ(GetClipboardData(2), nullptr); // no bitmap
    EXPECT_TRUE(CloseClipboard());
    // Closed, the blocks it gave are gone again.
    EXPECT_EQ(GlobalLock(narrow), nullptr);
    EXPECT_EQ(GlobalLock(wide), nullptr);

    // Nothing goes in or out while the clipboard is not open.
    const HGLOBAL late = textBlock("late");
    EXPECT_EQ(SetClipboardData(CF_TEXT, late), nullptr);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Notes \u00e9 C:\\notes.exe"));
    GlobalFree(late);

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(CloseClipboard());
}

} // namespace
