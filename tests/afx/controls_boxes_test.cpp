#include "ModalHand.h"
#include "controls_support.h"

#include <QMessageBox>
#include <gtest/gtest.h>

#include <string>

namespace {

using controls_test::HostWnd;
using namespace testing_support;

// What the one box the hand answered showed, read off the real widget before its button was pressed.
Seen onlyBox(const ModalHand& hand)
{
    EXPECT_TRUE(hand.done());
    EXPECT_EQ(hand.seen().size(), 1u);
    return hand.seen().empty() ? Seen{} : hand.seen()[0];
}

TEST(MessageBox, ShowsTheExactTextUnderTheApplicationTitleWithoutIcon)
{
    HostWnd host;
    ModalHand hand({Press(QMessageBox::No)});
    const char* text = "You are about to remove these programs permenantly. Do you wish to continue? <b>&amp;</b>";
    EXPECT_EQ(host.MessageBox(text, nullptr, MB_YESNO), IDNO);
    const Seen box = onlyBox(hand);
    EXPECT_EQ(box.text.toStdString(), text);
    EXPECT_EQ(box.title.toStdString(), "Pellomarch");
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.owner, host.GetWidget());
    EXPECT_EQ(box.buttonTexts.size(), 2);
}

TEST(MessageBox, AnswersWithTheButtonPressed)
{
    struct Case {
        UINT type;
        QMessageBox::StandardButton press;
        int result;
        int buttonCount;
    };
    const Case cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK, 1},
        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL, 2},
        {MB_YESNO, QMessageBox::Yes, IDYES, 2},
        {MB_YESNOCANCEL, QMessageBox::No, IDNO, 3},
        {MB_ABORTRETRYIGNORE, QMessageBox::Ignore, IDIGNORE, 3},
        {MB_RETRYCANCEL, QMessageBox::Retry, IDRETRY, 2},
    };
    HostWnd host;
    for (const Case& c : cases) {
        ModalHand hand({Press(c.press)});
        EXPECT_EQ(host.MessageBox("question", "Debug", c.type), c.result) << c.type;
        const Seen box = onlyBox(hand);
        EXPECT_EQ(box.title.toStdString(), "Debug");
        EXPECT_EQ(box.buttonTexts.size(), c.buttonCount) << c.type;
    }
}

TEST(MessageBox, ShowsTheIconTheTypeAsksFor)
{
    const std::pair<UINT, QMessageBox::Icon> cases[] = {
        {MB_ICONHAND, QMessageBox::Critical},
        {MB_ICONQUESTION, QMessageBox::Question},
        {MB_ICONEXCLAMATION, QMessageBox::Warning},
        {MB_ICONASTERISK, QMessageBox::Information},
    };
    HostWnd host;
    for (const auto& [type, icon] : cases) {
        ModalHand hand({Press(QMessageBox::Ok)});
        host.MessageBox("x", nullptr, MB_OK | type);
        EXPECT_EQ(onlyBox(hand).icon, icon) << type;
    }
}

TEST(AfxMessageBox, AddsTheIconItsButtonsSuggest)
{
    {
        ModalHand hand({Press(QMessageBox::Ok)});
        EXPECT_EQ(AfxMessageBox("OLE initialization failed.  Make sure", MB_OK), IDOK);
        const Seen box = onlyBox(hand);
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.title.toStdString(), "Pellomarch");
        EXPECT_EQ(box.text.toStdString(), "OLE initialization failed.  Make sure");
    }
    {
        ModalHand hand({Press(QMessageBox::Yes)});
        EXPECT_EQ(AfxMessageBox(controls_test::IDS_PROMPT, MB_YESNO), IDYES);
        const Seen box = onlyBox(hand);
        EXPECT_EQ(box.icon, QMessageBox::Question);
        EXPECT_EQ(box.text.toStdString(), controls_test::kPromptText);
    }
    {
        ModalHand hand({Press(QMessageBox::Ok)});
        AfxMessageBox("mine", MB_OK | MB_ICONASTERISK);
        EXPECT_EQ(onlyBox(hand).icon, QMessageBox::Information);
    }
}

TEST(MessageBox, ClosedWithEscapeGivesTheCancellingAnswer)
{
    HostWnd host;
    const std::pair<UINT, int> cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO}};
    for (const auto& [type, result] : cases) {
        ModalHand hand({Escape()});
        EXPECT_EQ(host.MessageBox("x", nullptr, type), result) << type;
        EXPECT_TRUE(hand.done()) << type;
    }
}

} // namespace
