#include "controls_support.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <string>

namespace {

using controls_test::HostWnd;
using controls_test::ModalHand;

// What a box showed, read off the real widget before its button is pressed.
struct Seen {
    std::string text;
    std::string caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QWidget* owner = nullptr;
};

// Presses the box's button `press` once it shows, after noting what it shows.
class BoxHand {
public:
    explicit BoxHand(QMessageBox::StandardButton press)
        : m_hand([this, press](QWidget* modal) {
              auto* box = qobject_cast<QMessageBox*>(modal);
              if (!box)
                  return;
              seen.text = box->text().toStdString();
              seen.caption = box->windowTitle().toStdString();
              seen.icon = box->icon();
              seen.owner = box->parentWidget();
              for (QAbstractButton* b : box->buttons())
                  seen.buttons << box->standardButton(b);
              if (QAbstractButton* button = box->button(press))
                  button->click();
          })
    {
    }

    Seen seen;

private:
    ModalHand m_hand;
};

TEST(MessageBox, ShowsTheExactTextUnderTheApplicationTitleWithoutIcon)
{
    HostWnd host;
    BoxHand hand(QMessageBox::No);
    const char* text = "You are about to remove these programs permenantly. Do you wish to continue? <b>&amp;</b>";
    EXPECT_EQ(host.MessageBox(text, nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(hand.seen.text, text);
    EXPECT_EQ(hand.seen.caption, "Pellomarch");
    EXPECT_EQ(hand.seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(hand.seen.owner, host.GetWidget());
    EXPECT_EQ(hand.seen.buttons.size(), 2);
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
        BoxHand hand(c.press);
        EXPECT_EQ(host.MessageBox("question", "Debug", c.type), c.result) << c.type;
        EXPECT_EQ(hand.seen.caption, "Debug");
        EXPECT_EQ(hand.seen.buttons.size(), c.buttonCount) << c.type;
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
        BoxHand hand(QMessageBox::Ok);
        host.MessageBox("x", nullptr, MB_OK | type);
        EXPECT_EQ(hand.seen.icon, icon) << type;
    }
}

TEST(AfxMessageBox, AddsTheIconItsButtonsSuggest)
{
    {
        BoxHand hand(QMessageBox::Ok);
        EXPECT_EQ(AfxMessageBox("OLE initialization failed.  Make sure", MB_OK), IDOK);
        EXPECT_EQ(hand.seen.icon, QMessageBox::Warning);
        EXPECT_EQ(hand.seen.caption, "Pellomarch");
        EXPECT_EQ(hand.seen.text, "OLE initialization failed.  Make sure");
    }
    {
        BoxHand hand(QMessageBox::Yes);
        EXPECT_EQ(AfxMessageBox(controls_test::IDS_PROMPT, MB_YESNO), IDYES);
        EXPECT_EQ(hand.seen.icon, QMessageBox::Question);
        EXPECT_EQ(hand.seen.text, controls_test::kPromptText);
    }
    {
        BoxHand hand(QMessageBox::Ok);
        AfxMessageBox("mine", MB_OK | MB_ICONASTERISK);
        EXPECT_EQ(hand.seen.icon, QMessageBox::Information);
    }
}

TEST(MessageBox, ClosedWithEscapeGivesTheCancellingAnswer)
{
    HostWnd host;
    const std::pair<UINT, int> cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO}};
    for (const auto& [type, result] : cases) {
        ModalHand hand([](QWidget* modal) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(modal, &escape);
        });
        EXPECT_EQ(host.MessageBox("x", nullptr, type), result) << type;
    }
}

} // namespace
