// Command routing, the update pass and the keys, on a frame with two panes made by the template.

#include "PopupHand.h"
#include "core_support.h"

#include "afx/help/HelpWindow.h"
#include "sample/resource.h"

#include <fstream>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace coretest;

namespace {

void command(CFrameWnd* frame, UINT id)
{
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

QLineEdit* editOf(CView* view)
{
    return qobject_cast<QLineEdit*>(view->GetWidget());
}

} // namespace

TEST(Routing, ActiveViewThenDocumentThenFrameThenApplication)
{
    Started s;
    ASSERT_NE(s.frame, nullptr);
    ASSERT_EQ(s.frame->GetActiveView(), s.pane(0));
    const struct {
        UINT id;
        std::string handler;
    } cases[] = {
        {ID_BOTH, "view 0"},
        {ID_DOC, "doc"},
        {ID_FRAME, "frame"},
        {ID_APP, "app " + std::to_string(ID_APP)},
    };
    for (const auto& c : cases) {
        Log().clear();
        command(s.frame, c.id);
        ASSERT_EQ(Log().size(), 1u) << c.id;
        EXPECT_EQ(Log().front(), c.handler) << c.id;
    }

    // The other pane, once active, is the one that is asked first.
    s.frame->SetActiveView(s.pane(1));
    Log().clear();
    command(s.frame, ID_BOTH);
    EXPECT_EQ(Log(), std::vector<std::string>{"view 1"});

    // Without an active view the routing starts at the frame.
    s.frame->SetActiveView(nullptr);
    Log().clear();
    command(s.frame, ID_BOTH);
    command(s.frame, ID_DOC);
    EXPECT_EQ(Log(), (std::vector<std::string>{"frame", "frame"}));
}

TEST(Routing, HandlerProbeFindsTheTargetWithoutCallingIt)
{
    Started s;
    AFX_CMDHANDLERINFO info{};
    Log().clear();
    EXPECT_TRUE(s.frame->OnCmdMsg(ID_DOC, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, s.doc);
    EXPECT_FALSE(s.frame->OnCmdMsg(ID_NONE, CN_COMMAND, nullptr, &info));
    EXPECT_TRUE(Log().empty());
}

TEST(UpdatePass, DisablesWhatNobodyHandlesOnMenusAndToolbar)
{
    Started s;
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(menuAction(s.frame, ID_SAMPLE_ADD)->isEnabled());   // the active view handles it
    EXPECT_FALSE(menuAction(s.frame, ID_SAMPLE_REMOVE)->isEnabled());
    EXPECT_FALSE(menuAction(s.frame, ID_EDIT_COPY)->isEnabled());
    EXPECT_TRUE(menuAction(s.frame, ID_FILE_SAVE)->isEnabled());    // the document's base map
    EXPECT_TRUE(menuAction(s.frame, ID_APP_EXIT)->isEnabled());     // the application's base map
    EXPECT_TRUE(toolAction(s.frame, ID_SAMPLE_ADD)->isEnabled());
    EXPECT_FALSE(toolAction(s.frame, ID_EDIT_CUT)->isEnabled());
    EXPECT_FALSE(toolAction(s.frame, ID_FILE_PRINT)->isEnabled());
    EXPECT_TRUE(toolAction(s.frame, ID_CONTEXT_HELP)->isEnabled());

    // The view toggles with the bar it shows: a check mark while visible.
    QAction* toolbarItem = menuAction(s.frame, ID_VIEW_TOOLBAR);
    EXPECT_TRUE(toolbarItem->isChecked());
    command(s.frame, ID_VIEW_TOOLBAR);
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_FALSE(s.frame->m_wndToolBar.IsWindowVisible());
    EXPECT_FALSE(toolbarItem->isChecked());

    // With no active view the view's commands are gone.
    s.frame->SetActiveView(nullptr);
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_FALSE(menuAction(s.frame, ID_SAMPLE_ADD)->isEnabled());
}

TEST(UpdatePass, RunsByItselfOnceInputHasBeenHandled)
{
    Started s;
    s.frame->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));
    // The toolbar's real buttons, slot by slot, after nothing but a key press and the loop's idle time.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::qWait(20);
    QToolBar* bar = s.frame->GetWidget()->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    std::vector<std::pair<UINT, bool>> states;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        states.emplace_back(a->data().toUInt(), button->isEnabled());
    }
    const std::vector<std::pair<UINT, bool>> expected = {
        {ID_SAMPLE_ADD, true}, {ID_SAMPLE_REMOVE, false}, {ID_EDIT_CUT, false},    {ID_EDIT_COPY, false},
        {ID_EDIT_PASTE, false}, {ID_FILE_PRINT, false},   {ID_APP_ABOUT, false}, {ID_CONTEXT_HELP, true},
    };
    EXPECT_EQ(states, expected);
}

TEST(UpdatePass, ACommandItsUpdateHandlerDisablesIsDropped)
{
    Started s;
    EXPECT_FALSE(s.frame->IsCommandEnabled(ID_OFF));
    Log().clear();
    command(s.frame, ID_OFF);
    EXPECT_TRUE(Log().empty());
}

TEST(Keys, AcceleratorsComeBeforeTheFocusedControlsKeys)
{
    Started s;
    QLineEdit* edit = editOf(s.pane(0));
    s.frame->GetWidget()->activateWindow();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));

    Log().clear();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Log(), std::vector<std::string>{"add"});
    EXPECT_TRUE(edit->selectedText().isEmpty()) << "the line edit's own select-all ran";

    // Cut has no handler: the key does nothing, and the control does not cut either.
    edit->selectAll();
    Log().clear();
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));

    // Keys that are no accelerator still reach the control.
    edit->setCursorPosition(3);
    QTest::keyClick(edit, Qt::Key_D);
    EXPECT_EQ(edit->text(), QStringLiteral("abcd"));
}

TEST(Keys, F6AndShiftF6MoveBetweenThePanes)
{
    Started s;
    s.frame->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));
    ASSERT_EQ(s.frame->GetActiveView(), s.pane(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(s.frame->GetActiveView(), s.pane(1));
    EXPECT_TRUE(editOf(s.pane(1))->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(s.frame->GetActiveView(), s.pane(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(s.frame->GetActiveView(), s.pane(1));
}

TEST(Views, FocusMakesAPaneTheActiveView)
{
    Started s;
    s.frame->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));
    QTest::mouseClick(editOf(s.pane(1)), Qt::LeftButton);
    EXPECT_EQ(s.frame->GetActiveView(), s.pane(1));
}

TEST(Views, FirstActivationPrefersThePaneBearingTheSplittersIdentifier)
{
    Started s;
    // Column 1 was created (and joined the document) first; column 0 carries AFX_IDW_PANE_FIRST.
    EXPECT_EQ(s.pane(0)->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_EQ(s.pane(1)->GetDlgCtrlID(), AFX_IDW_PANE_FIRST + 1);
    EXPECT_EQ(s.frame->m_wndSplitter.GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_EQ(s.frame->GetActiveView(), s.pane(0));
    EXPECT_EQ(s.frame->GetActiveDocument(), s.doc);
}

TEST(Views, SplitterKeepsTheFirstColumnsWidthAndGivesTheRestToTheLast)
{
    Started s;
    s.frame->GetWidget()->resize(700, 400);
    QTest::qWait(20);
    EXPECT_EQ(s.pane(0)->GetWidget()->width(), 120);
    const int rest = s.pane(1)->GetWidget()->width();
    s.frame->GetWidget()->resize(900, 400);
    QTest::qWait(20);
    EXPECT_EQ(s.pane(0)->GetWidget()->width(), 120);
    EXPECT_EQ(s.pane(1)->GetWidget()->width(), rest + 200);
}

TEST(Views, UpdateAllViewsSkipsTheSenderAndKeepsTheViewOrder)
{
    Started s;
    // The first update of every view, in the document's order: column 1 joined first.
    ASSERT_EQ(Updates().size(), 2u);
    EXPECT_EQ(Updates()[0].view, s.pane(1));
    EXPECT_EQ(Updates()[1].view, s.pane(0));
    for (const UpdateCall& u : Updates()) {
        EXPECT_EQ(u.sender, nullptr);
        EXPECT_EQ(u.hint, 0);
    }

    Updates().clear();
    const char* text = "Registry";
    s.doc->UpdateAllViews(s.pane(0), reinterpret_cast<LPARAM>(text));
    ASSERT_EQ(Updates().size(), 1u);
    EXPECT_EQ(Updates()[0].view, s.pane(1));
    EXPECT_EQ(Updates()[0].sender, s.pane(0));
    EXPECT_EQ(Updates()[0].hint, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(Updates()[0].object, nullptr);

    Updates().clear();
    s.doc->UpdateAllViews(nullptr, 7);
    ASSERT_EQ(Updates().size(), 2u);
    EXPECT_EQ(Updates()[0].view, s.pane(1));
    EXPECT_EQ(Updates()[1].view, s.pane(0));

    // GetFirstViewPosition / GetNextView walk the same order.
    std::vector<CView*> walked;
    for (POSITION pos = s.doc->GetFirstViewPosition(); pos;)
        walked.push_back(s.doc->GetNextView(pos));
    EXPECT_EQ(walked, (std::vector<CView*>{s.pane(1), s.pane(0)}));
}

TEST(Frame, TitleAndIdleTextFollowTheResource)
{
    Started s;
    QCoreApplication::processEvents();
    EXPECT_EQ(s.frame->GetWidget()->windowTitle(), QStringLiteral("Untitled - Sample"));
    EXPECT_EQ(s.frame->m_wndStatusBar.GetPaneText(0), "For Help, press F1");
    s.frame->OnContextHelp();
    EXPECT_TRUE(s.frame->IsInHelpMode());
    EXPECT_EQ(s.frame->m_wndStatusBar.GetPaneText(0), "Select an object on which to get Help");
    QTest::keyClick(s.frame->GetWidget(), Qt::Key_Escape);
    EXPECT_FALSE(s.frame->IsInHelpMode());
    EXPECT_EQ(s.frame->m_wndStatusBar.GetPaneText(0), "For Help, press F1");
}

TEST(Frame, ToolbarButtonsCarryTheTwoPartsOfTheirString)
{
    Started s;
    QAction* add = toolAction(s.frame, ID_SAMPLE_ADD);
    EXPECT_EQ(add->toolTip(), QStringLiteral("Add"));
    EXPECT_EQ(add->statusTip(), QStringLiteral("Add a new program"));
    EXPECT_EQ(menuAction(s.frame, ID_SAMPLE_ADD)->statusTip(), QStringLiteral("Add a new program"));
    // Ten slots: eight buttons and two separators.
    EXPECT_EQ(s.frame->m_wndToolBar.GetCount(), 10);
    EXPECT_EQ(s.frame->m_wndToolBar.GetItemID(2), static_cast<UINT>(ID_SEPARATOR));

    s.frame->m_wndToolBar.SetBarStyle(s.frame->m_wndToolBar.GetBarStyle() & ~(CBRS_TOOLTIPS | CBRS_FLYBY));
    EXPECT_TRUE(add->toolTip().isEmpty());
    EXPECT_TRUE(add->statusTip().isEmpty());
}

namespace {

// The help file of the test program, a page with one topic per anchor.
void writeHelp(CWinApp& app)
{
    std::ofstream(Root() / "drive_c" / "CORE.HLP")
        << "<html><head><title>Core help</title></head><body><p>Contents</p>"
           "<a name=\"0x18003\"></a><p>About Add</p></body></html>";
    app.m_pszHelpFilePath = "C:\\CORE.HLP";
}

} // namespace

TEST(Help, F1ShowsTheHelpFile)
{
    Started s;
    writeHelp(s.app);
    s.frame->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    auto* help = qobject_cast<QTextBrowser*>(afx::detail::CurrentHelpWindow());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Core help"));
    EXPECT_TRUE(help->toPlainText().contains("About Add"));
    help->close();
}

namespace {

constexpr DWORD kCommandTopic = 0x10000;

} // namespace

TEST(Help, InHelpModeAClickOnAButtonShowsThatCommandsTopicInsteadOfRunningIt)
{
    Started s;
    writeHelp(s.app);
    s.frame->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));
    QToolBar* bar = s.frame->GetWidget()->findChild<QToolBar*>();
    for (UINT id : {UINT(ID_SAMPLE_ADD), UINT(ID_SAMPLE_REMOVE), UINT(ID_APP_ABOUT)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ShiftModifier);
        ASSERT_TRUE(s.frame->IsInHelpMode());
        EXPECT_EQ(s.frame->m_wndStatusBar.GetPaneText(0), "Select an object on which to get Help");
        Log().clear();
        clickThroughWindow(bar->widgetForAction(toolAction(s.frame, id)));
        EXPECT_TRUE(Log().empty()) << "the button ran its command in help mode";
        EXPECT_FALSE(s.frame->IsInHelpMode());
        EXPECT_EQ(afx::detail::CurrentHelpContext(), kCommandTopic + id) << id;
        auto* help = qobject_cast<QTextBrowser*>(afx::detail::CurrentHelpWindow());
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        help->close();
        s.frame->GetWidget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));
    }

    // Out of help mode the button runs its command again.
    clickThroughWindow(bar->widgetForAction(toolAction(s.frame, ID_SAMPLE_ADD)));
    EXPECT_EQ(Log(), std::vector<std::string>{"add"});
}

TEST(Help, InHelpModeTheMenuBarOpensItsMenuAndTheItemChosenGivesItsTopic)
{
    Started s;
    writeHelp(s.app);
    s.frame->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(s.frame->IsInHelpMode());

    auto* window = qobject_cast<QMainWindow*>(s.frame->GetWidget());
    QMenu* file = menuOf(s.frame, "File");
    ASSERT_NE(file, nullptr);
    clickThroughWindow(window->menuBar(), window->menuBar()->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    EXPECT_EQ(QApplication::activePopupWidget(), file);
    EXPECT_TRUE(s.frame->IsInHelpMode());

    Log().clear();
    clickThroughWindow(file, file->actionGeometry(menuAction(s.frame, ID_SAMPLE_ADD)).center());
    EXPECT_TRUE(Log().empty()) << "the item ran its command in help mode";
    EXPECT_FALSE(s.frame->IsInHelpMode());
    EXPECT_EQ(afx::detail::CurrentHelpContext(), kCommandTopic + ID_SAMPLE_ADD);
    if (QWidget* help = afx::detail::CurrentHelpWindow())
        help->close();
}

TEST(Help, F1OnAHighlightedMenuItemShowsThatCommandsTopic)
{
    Started s;
    writeHelp(s.app);
    s.frame->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));
    auto* window = qobject_cast<QMainWindow*>(s.frame->GetWidget());
    QMenu* file = menuOf(s.frame, "File");
    ASSERT_NE(file, nullptr);
    clickThroughWindow(window->menuBar(), window->menuBar()->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    file->setActiveAction(menuAction(s.frame, ID_SAMPLE_ADD));

    Log().clear();
    QTest::keyClick(file, Qt::Key_F1);
    EXPECT_TRUE(Log().empty()) << "F1 ran the item's command";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(afx::detail::CurrentHelpContext(), kCommandTopic + ID_SAMPLE_ADD);
    auto* help = qobject_cast<QTextBrowser*>(afx::detail::CurrentHelpWindow());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    help->close();
}

// A context menu is owned by the window that tracks it, not by the menu bar: F1 there finds the
// frame through that owner.
TEST(Help, F1OnAHighlightedContextMenuItemShowsThatCommandsTopic)
{
    Started s;
    writeHelp(s.app);
    s.frame->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.frame->GetWidget()));
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, ID_SAMPLE_ADD, "&Add");
    bool closed = false;
    testing_support::PopupHand hand([&](QMenu* popup) {
        popup->setActiveAction(popup->actions().front());
        QTest::keyClick(popup, Qt::Key_F1);
        closed = QApplication::activePopupWidget() == nullptr;
    });
    Log().clear();
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 100, 100, s.frame));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(hand.acted());
    EXPECT_TRUE(closed) << "the menu stayed up";
    EXPECT_TRUE(Log().empty()) << "F1 ran the item's command";
    EXPECT_EQ(afx::detail::CurrentHelpContext(), kCommandTopic + ID_SAMPLE_ADD);
    if (QWidget* help = afx::detail::CurrentHelpWindow())
        help->close();
}

TEST(Frame, ExitEndsTheFrameAndTheDocumentFromInsideTheFramesOwnCommand)
{
    Started s;
    const HWND hFrame = s.frame->m_hWnd;
    // The frame is deleted while its own WindowProc is still running (ASan checks the way out).
    s.frame->SendMessage(WM_COMMAND, ID_APP_EXIT);
    EXPECT_EQ(CWnd::FromHandlePermanent(hFrame), nullptr);
    EXPECT_EQ(s.app.m_pMainWnd, nullptr);
    POSITION pos = s.app.GetFirstDocTemplatePosition();
    CDocTemplate* pTemplate = s.app.GetNextDocTemplate(pos);
    EXPECT_EQ(pTemplate->GetFirstDocPosition(), nullptr);
}

TEST(Frame, WithoutAddToTitleTheCaptionIsTheTemplatesTitleAlone)
{
    TestFrame::s_plainTitle = true;
    Started s;
    TestFrame::s_plainTitle = false;
    ASSERT_NE(s.frame, nullptr);
    EXPECT_EQ(s.frame->GetStyle() & FWS_ADDTOTITLE, 0u);
    ASSERT_TRUE(s.doc->DoSave("C:\\titled.smp"));
    EXPECT_EQ(s.frame->GetWidget()->windowTitle(), QStringLiteral("Sample"));
}

TEST(Frame, LoadsIconAndDocumentStringFromTheResource)
{
    Started s;
    EXPECT_FALSE(s.frame->GetWidget()->windowIcon().isNull());
    POSITION pos = s.app.GetFirstDocTemplatePosition();
    CDocTemplate* pTemplate = s.app.GetNextDocTemplate(pos);
    const char* expected[] = {"Sample", "", "SampleDoc", "Sample Files (*.smp)", ".smp", "Sample.Document",
                              "Sample Document"};
    for (int i = 0; i < 7; ++i) {
        CString field;
        EXPECT_TRUE(pTemplate->GetDocString(field, static_cast<CDocTemplate::DocStringIndex>(i)));
        EXPECT_EQ(field, expected[i]) << i;
    }
    CString none;
    EXPECT_FALSE(pTemplate->GetDocString(none, static_cast<CDocTemplate::DocStringIndex>(7)));
}

TEST(Frame, TheToolbarDocksAtAnyEdgeAndFloats)
{
    Started s;
    auto* window = qobject_cast<QMainWindow*>(s.frame->GetWidget());
    QToolBar* bar = window->findChild<QToolBar*>();
    EXPECT_EQ(window->toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_TRUE(bar->isMovable());
    EXPECT_TRUE(bar->isFloatable());
    s.frame->FloatControlBar(&s.frame->m_wndToolBar, POINT{50, 60});
    EXPECT_TRUE(s.frame->m_wndToolBar.IsFloating());
}

// The lock-key indicators follow at idle time, which a moving pointer starts as a key does: a key
// toggled in another window shows as soon as the pointer comes back.
TEST(StatusBar, LockIndicatorsRefreshAtIdleAfterAPointerMove)
{
    Started s;
    ASSERT_EQ(s.app.m_pMainWnd, s.frame);
    QWidget* window = s.frame->GetWidget();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(20);
    // Stale texts, as if the keys had changed while nothing happened here; no lock is on here.
    for (int pane = 1; pane <= 3; ++pane)
        s.frame->m_wndStatusBar.SetPaneText(pane, "stale");
    QTest::qWait(20);
    EXPECT_EQ(s.frame->m_wndStatusBar.GetPaneText(1), "stale") << "nothing happened, so no idle pass ran";
    QTest::mouseMove(window->windowHandle(), QPoint(40, 40));
    QTest::qWait(20);
    for (int pane = 1; pane <= 3; ++pane)
        EXPECT_EQ(s.frame->m_wndStatusBar.GetPaneText(pane), "") << pane;
}
