#include "ModalHand.h"
#include "controls_support.h"

#include "afx/dialogs/DialogUnits.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using controls_test::HostWnd;
using controls_test::IDC_NAME;
using controls_test::IDD_SAMPLE;
using testing_support::Act;
using testing_support::ModalHand;

// A dialog with one exchanged member, as a program would write it.
class SampleDlg : public CDialog {
public:
    explicit SampleDlg(CWnd* pParent) : CDialog(IDD_SAMPLE, pParent) {}

    CString m_name = "initial";
    std::vector<BOOL> exchanges;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        exchanges.push_back(pDX->m_bSaveAndValidate);
        DDX_Text(pDX, IDC_NAME, m_name);
    }
};

QPushButton* buttonNamed(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(Dialog, IsModalOverItsOwnerAndEndsWithOk)
{
    HostWnd owner;
    SampleDlg dlg(&owner);
    bool modalOverOwner = false;
    std::string caption;
    ModalHand hand({Act([&](QWidget* modal) {
        modalOverOwner = qobject_cast<QDialog*>(modal) && modal->parentWidget() == owner.GetWidget()
                         && modal->isModal();
        caption = modal->windowTitle().toStdString();
        auto* edit = modal->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "initial");
        edit->setText("typed");
        QPushButton* ok = buttonNamed(modal, "OK");
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(modal->focusWidget(), edit); // the first control with a tab stop
        ok->click();
    })});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(hand.done());
    EXPECT_TRUE(modalOverOwner);
    EXPECT_EQ(caption, "About Sample");
    EXPECT_EQ(dlg.m_name, "typed");
    EXPECT_EQ(dlg.exchanges, (std::vector<BOOL>{FALSE, TRUE}));
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
}

TEST(Dialog, EscapeCancelAndTheCloseBoxEndItWithCancel)
{
    const std::vector<std::function<void(QWidget*)>> endings = {
        [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); },
        [](QWidget* modal) { buttonNamed(modal, "Cancel")->click(); },
        [](QWidget* modal) { modal->close(); },
    };
    for (std::size_t i = 0; i < endings.size(); ++i) {
        SampleDlg dlg(nullptr);
        ModalHand hand({Act(endings[i])});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << i;
        EXPECT_TRUE(hand.done()) << i;
        EXPECT_EQ(dlg.m_name, "initial") << i;
        EXPECT_EQ(dlg.exchanges.size(), 1u) << i;
    }
}

TEST(Dialog, ShowsStaticTextsWithAndWithoutPrefixProcessing)
{
    std::vector<std::string> labels;
    SampleDlg dlg(nullptr);
    ModalHand hand({Act([&](QWidget* modal) {
        for (QLabel* l : modal->findChildren<QLabel*>())
            labels.push_back(l->text().toStdString());
        buttonNamed(modal, "OK")->click();
    })});
    dlg.DoModal();
    EXPECT_TRUE(hand.done());
    EXPECT_EQ(labels, (std::vector<std::string>{"Sample & Co", "Name"}));
}

TEST(Dialog, LaysItselfOutInDialogUnitsOfItsFont)
{
    QSize clientSize;
    QRect okGeometry;
    QFont font;
    SampleDlg dlg(nullptr);
    ModalHand hand({Act([&](QWidget* modal) {
        clientSize = modal->size();
        font = modal->font();
        QPushButton* ok = buttonNamed(modal, "OK");
        okGeometry = ok->geometry();
        ok->click();
    })});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // "MS Sans Serif" 8 points is 11 pixels high at 96 dots per inch, in whatever face stands in.
    EXPECT_EQ(afx::detail::DialogFont("MS Sans Serif", 8, 96).pixelSize(), 11);
    const afx::detail::DialogBaseUnits units = afx::detail::BaseUnitsOf(font);
    ASSERT_GT(units.cx, 0);
    ASSERT_GT(units.cy, 0);
    EXPECT_EQ(clientSize, QSize(afx::detail::MulDiv(217, units.cx, 4), afx::detail::MulDiv(55, units.cy, 8)));
    EXPECT_EQ(okGeometry, QRect(afx::detail::MulDiv(178, units.cx, 4), afx::detail::MulDiv(7, units.cy, 8),
                                afx::detail::MulDiv(32, units.cx, 4), afx::detail::MulDiv(14, units.cy, 8)));
}

TEST(DialogUnits, RoundLikeTheSystemsMulDiv)
{
    struct Case {
        int a, b, c, want;
    };
    const Case cases[] = {
        {217, 6, 4, 326}, {55, 13, 8, 89}, {1, 6, 4, 2},   {3, 5, 2, 8},
        {-3, 5, 2, -8},   {3, -5, 2, -8},  {7, 1, 0, 0},   {8, 96, 72, 11},
        {0, 9, 4, 0},     {1, 1, 3, 0},    {2, 1, 3, 1},   {-1, 1, -2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(afx::detail::MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DialogUnits, BaseUnitsFollowTheAverageLetterWidth)
{
    // A face twice as large gives base units about twice as large.
    QFont small = afx::detail::DialogFont("MS Sans Serif", 8, 96);
    QFont large = afx::detail::DialogFont("MS Sans Serif", 16, 96);
    const auto a = afx::detail::BaseUnitsOf(small);
    const auto b = afx::detail::BaseUnitsOf(large);
    EXPECT_NEAR(b.cx, 2 * a.cx, 2);
    EXPECT_NEAR(b.cy, 2 * a.cy, 2);
    EXPECT_EQ(afx::detail::MapDialogRect(QRect(4, 8, 4, 8), a), QRect(a.cx, a.cy, a.cx, a.cy));
}

TEST(Dialog, WithoutItsTemplateDoesNotRun)
{
    CDialog dlg(4711, nullptr);
    EXPECT_EQ(dlg.DoModal(), -1);
}

} // namespace
