// The hand that answers modal windows: a wrong or missing answer must end the window and show in
// what the hand saw, so that the test using it fails instead of hanging.

#include "ModalHand.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;

int ShowBox()
{
    QMessageBox box(QMessageBox::Question, "Title", "Text", QMessageBox::Ok | QMessageBox::Cancel);
    return box.exec();
}

TEST(ModalHand, AnswersWithTheStepThatFitsAndClosesWhatNoStepFits)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool dialog; // a plain dialog rather than a box
        std::optional<int> result; // none for a box the hand closed: what closing gives is Qt's
        std::vector<Seen::Kind> seen;
        bool used; // every step answered a window
        bool done;
    };
    const Case cases[] = {
        {"the button asked for", {Press(QMessageBox::Ok)}, false, QMessageBox::Ok, {Seen::Box}, true, true},
        {"Escape", {Escape()}, false, QMessageBox::Cancel, {Seen::Box}, true, true},
        {"no step left", {}, false, std::nullopt, {Seen::Unexpected}, true, false},
        {"a button the box lacks", {Press(QMessageBox::Yes)}, false, std::nullopt, {Seen::Unexpected}, true, false},
        {"a file name for a box", {Type("x")}, false, std::nullopt, {Seen::Unexpected}, true, false},
        // The step stays for the window it was meant for.
        {"a button for a dialog", {Press(QMessageBox::Ok)}, true, QDialog::Rejected, {Seen::Unexpected}, false, false},
        {"any window", {Act([](QWidget* w) { static_cast<QDialog*>(w)->accept(); })}, true, QDialog::Accepted,
         {Seen::Dialog}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModalHand hand(c.steps);
        QDialog dialog;
        const int result = c.dialog ? dialog.exec() : ShowBox();
        if (c.result) {
            EXPECT_EQ(result, *c.result);
        }
        std::vector<Seen::Kind> kinds;
        for (const Seen& seen : hand.seen())
            kinds.push_back(seen.kind);
        EXPECT_EQ(kinds, c.seen);
        EXPECT_EQ(hand.allUsed(), c.used);
        EXPECT_EQ(hand.done(), c.done);
    }
}

TEST(ModalHand, RecordsWhatABoxShowed)
{
    ModalHand hand({Press(QMessageBox::Cancel)});
    ShowBox();
    ASSERT_EQ(hand.seen().size(), 1u);
    const Seen& box = hand.seen()[0];
    EXPECT_EQ(box.title.toStdString(), "Title");
    EXPECT_EQ(box.text.toStdString(), "Text");
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.buttonTexts.size(), 2);
}

TEST(ModalHand, ClosesAWindowItsAnswerLeftOpen)
{
    ModalHand hand({Act([](QWidget*) {})});
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    ASSERT_EQ(hand.seen().size(), 2u);
    EXPECT_EQ(hand.seen()[0].kind, Seen::Dialog);
    EXPECT_EQ(hand.seen()[1].kind, Seen::Unexpected);
    EXPECT_FALSE(hand.done());
}

TEST(ModalHand, AnswersABoxOpenedDuringAnAnswerWithTheNextStep)
{
    int inner = -1;
    ModalHand hand({Act([&](QWidget* w) {
                        inner = ShowBox();
                        static_cast<QDialog*>(w)->accept();
                    }),
                    Press(QMessageBox::Ok)});
    QDialog dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(inner, QMessageBox::Ok);
    EXPECT_TRUE(hand.done());
}

TEST(ModalHand, RepeatsItsStepsWhenAskedTo)
{
    ModalHand hand({Press(QMessageBox::Ok), Press(QMessageBox::Cancel)}, ModalHand::Ending::Repeat);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ShowBox(), QMessageBox::Ok) << round;
        EXPECT_EQ(ShowBox(), QMessageBox::Cancel) << round;
    }
    EXPECT_EQ(hand.seen().size(), 4u);
    EXPECT_TRUE(hand.done());
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A window the hand failed to end would wait for ever: the run ends instead.
    ::alarm(120);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
