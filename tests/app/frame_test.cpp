// The main frame as the start-up builds it: panes, bars, command routing and the update pass,
// headless.

#include "ModalHand.h"

#include "app/MainFrm.h"
#include "app/Pellomarch.h"
#include "app/PellomarchDoc.h"
#include "list/PList.h"
#include "tree/PTree.h"

#include "afx/help/HelpWindow.h"
#include "resource.h"
#include "win/FileApi.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QScrollBar>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>

extern QTemporaryDir* g_testDir;

namespace {

class Frame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!AfxGetMainWnd()) {
            ASSERT_TRUE(AfxGetApp()->InitInstance());
        }
    }

    void SetUp() override
    {
        ASSERT_NE(frame(), nullptr);
        ASSERT_NE(splitter(), nullptr);
        ASSERT_NE(tree(), nullptr);
        ASSERT_NE(list(), nullptr);
    }

    static CFrameWnd* frame() { return DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd()); }
    static CSplitterWnd* splitter() { return DYNAMIC_DOWNCAST(CSplitterWnd, frame()->GetDlgItem(AFX_IDW_PANE_FIRST)); }
    static CPTree* tree() { return DYNAMIC_DOWNCAST(CPTree, splitter()->GetPane(0, 0)); }
    static CPList* list() { return DYNAMIC_DOWNCAST(CPList, splitter()->GetPane(0, 1)); }
    static CToolBar* toolBar() { return DYNAMIC_DOWNCAST(CToolBar, frame()->GetDlgItem(AFX_IDW_TOOLBAR)); }
    static CStatusBar* statusBar() { return DYNAMIC_DOWNCAST(CStatusBar, frame()->GetDlgItem(AFX_IDW_STATUS_BAR)); }

    static void Activate(CView* view)
    {
        frame()->SetActiveView(view);
        UpdatePass();
    }

    // The tree active and focused, in the active main window, as after a click into it.
    static QWidget* FocusTree()
    {
        frame()->GetWidget()->activateWindow();
        Activate(tree());
        tree()->SetFocus();
        QApplication::processEvents();
        return QApplication::focusWidget();
    }

    static void UpdatePass()
    {
        QApplication::processEvents();
        for (LONG count = 0; AfxGetApp()->OnIdle(count); ++count) {
        }
    }

    // Who takes the command, asked as the platform asks whether a handler exists.
    static CCmdTarget* Handler(UINT id)
    {
        AFX_CMDHANDLERINFO info{};
        return frame()->OnCmdMsg(id, CN_COMMAND, nullptr, &info) ? info.pTarget : nullptr;
    }

    static int ButtonIndex(UINT id)
    {
        for (int i = 0; i < toolBar()->GetCount(); ++i) {
            if (toolBar()->GetItemID(i) == id)
                return i;
        }
        return -1;
    }

    // The menu item of a command, found by its text without the mnemonic and the key.
    static QAction* MenuItem(const QString& menuTitle, const QString& itemText)
    {
        auto* window = qobject_cast<QMainWindow*>(frame()->GetWidget());
        if (!window)
            return nullptr;
        for (QAction* top : window->menuBar()->actions()) {
            if (top->text().remove('&') != menuTitle || !top->menu())
                continue;
            Q_EMIT top->menu()->aboutToShow();
            for (QAction* item : top->menu()->actions()) {
                if (item->text().remove('&').section('\t', 0, 0) == itemText)
                    return item;
            }
        }
        return nullptr;
    }

    // Runs the command the way a key would, answering the modal window it opens (if any) with
    // answer; returns whether one opened.
    static bool RunAnswering(UINT id, const std::function<void(QWidget*)>& answer)
    {
        testing_support::ModalHand hand({testing_support::Act(answer)});
        frame()->SendMessage(WM_COMMAND, id, 0);
        UpdatePass();
        EXPECT_TRUE(hand.seen().empty() || hand.done()) << "a second window, or one the answer left open";
        return !hand.seen().empty();
    }
};

TEST_F(Frame, ListIsTheFirstViewAndTheTreeColumnStartsAt192Pixels)
{
    EXPECT_EQ(splitter()->GetRowCount(), 1);
    EXPECT_EQ(splitter()->GetColumnCount(), 2);
    EXPECT_EQ(tree()->GetDlgCtrlID(), 0xE900);
    EXPECT_EQ(list()->GetDlgCtrlID(), 0xE901);

    CDocument* doc = frame()->GetActiveDocument();
    ASSERT_NE(DYNAMIC_DOWNCAST(CPellomarchDoc, doc), nullptr);
    POSITION pos = doc->GetFirstViewPosition();
    EXPECT_EQ(doc->GetNextView(pos), list());
    EXPECT_EQ(doc->GetNextView(pos), tree());
    EXPECT_EQ(pos, nullptr);

    int width = 0, minimum = 0;
    splitter()->GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, 192);

    // A wider window widens the list only.
    QWidget* window = frame()->GetWidget();
    const int listWidth = list()->GetWidget()->width();
    window->resize(window->width() + 200, window->height());
    QApplication::processEvents();
    splitter()->GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, 192);
    EXPECT_EQ(tree()->GetWidget()->width(), 192);
    EXPECT_GT(list()->GetWidget()->width(), listWidth);
}

TEST_F(Frame, BarsCarryTheirIdentifiersAndIndicators)
{
    ASSERT_NE(toolBar(), nullptr);
    ASSERT_NE(statusBar(), nullptr);
    EXPECT_TRUE(toolBar()->IsWindowVisible());
    EXPECT_TRUE(statusBar()->IsWindowVisible());
    EXPECT_EQ(toolBar()->GetBarStyle() & 0x34u, 0x34u);

    const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    ASSERT_EQ(statusBar()->GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(statusBar()->GetItemID(i), panes[i]);
    UpdatePass();
    EXPECT_STREQ(statusBar()->GetPaneText(0), "For Help, press F1");
}

TEST_F(Frame, AddAndRemoveReachTheListFromEitherPane)
{
    for (CView* active : {static_cast<CView*>(tree()), static_cast<CView*>(list())}) {
        SCOPED_TRACE(active == tree() ? "tree active" : "list active");
        Activate(active);
        for (UINT id : {UINT(ID_PROGRAM_ADD), UINT(ID_PROGRAM_REMOVE)}) {
            EXPECT_EQ(Handler(id), list());
            ASSERT_GE(ButtonIndex(id), 0);
            EXPECT_TRUE(toolBar()->IsButtonEnabled(ButtonIndex(id)));
        }
        QAction* add = MenuItem("File", "Add");
        QAction* remove = MenuItem("File", "Remove");
        ASSERT_NE(add, nullptr);
        ASSERT_NE(remove, nullptr);
        EXPECT_TRUE(add->isEnabled());
        EXPECT_TRUE(remove->isEnabled());
    }
}

TEST_F(Frame, CommandsNobodyHandlesAreDisabledInEitherPane)
{
    struct Command {
        UINT id;
        const char* menu;
        const char* item;
        bool onToolBar;
    };
    const Command commands[] = {
        {ID_EDIT_UNDO, "Edit", "Undo", false},
        {ID_EDIT_CUT, "Edit", "Cut", true},
        {ID_EDIT_COPY, "Edit", "Copy", true},
        {ID_EDIT_PASTE, "Edit", "Paste", true},
        {ID_FILE_PRINT, "File", "Print...", true},
        {ID_FILE_PRINT_PREVIEW, "File", "Print Preview", false},
    };
    for (CView* active : {static_cast<CView*>(tree()), static_cast<CView*>(list())}) {
        Activate(active);
        for (const Command& command : commands) {
            SCOPED_TRACE(command.item);
            EXPECT_EQ(Handler(command.id), nullptr);
            QAction* item = MenuItem(command.menu, command.item);
            ASSERT_NE(item, nullptr);
            EXPECT_FALSE(item->isEnabled());
            if (command.onToolBar) {
                ASSERT_GE(ButtonIndex(command.id), 0);
                EXPECT_FALSE(toolBar()->IsButtonEnabled(ButtonIndex(command.id)));
            }
        }
    }
}

// Counts the key presses, other than of modifier keys alone, that get through to a widget.
class KeySpy : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            break;
        default:
            ++presses;
        }
        return false;
    }
};

TEST_F(Frame, KeysOfCommandsNobodyHandlesDoNothing)
{
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* name;
    };
    const Key keys[] = {
        {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},      {Qt::Key_Backspace, Qt::AltModifier, "Alt+Backspace"},
        {Qt::Key_X, Qt::ControlModifier, "Ctrl+X"},      {Qt::Key_Delete, Qt::ShiftModifier, "Shift+Delete"},
        {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"},      {Qt::Key_Insert, Qt::ControlModifier, "Ctrl+Insert"},
        {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"},      {Qt::Key_Insert, Qt::ShiftModifier, "Shift+Insert"},
        {Qt::Key_P, Qt::ControlModifier, "Ctrl+P"},
    };
    for (CView* active : {static_cast<CView*>(tree()), static_cast<CView*>(list())}) {
        frame()->GetWidget()->activateWindow();
        Activate(active);
        active->SetFocus();
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        KeySpy spy;
        focus->installEventFilter(&spy);
        for (const Key& key : keys) {
            SCOPED_TRACE(key.name);
            testing_support::ModalHand none; // a window would come unasked: it is closed
            spy.presses = 0;
            QTest::keyClick(focus, key.key, key.modifiers);
            QTest::qWait(60);
            EXPECT_TRUE(none.seen().empty());
            EXPECT_EQ(spy.presses, 0) << "the key reached the focused control";
        }
        focus->removeEventFilter(&spy);
    }
}

TEST_F(Frame, CtrlAInTheTreeOpensTheListsAddDialog)
{
    QWidget* focus = FocusTree();
    ASSERT_NE(focus, nullptr);

    testing_support::ModalHand hand({testing_support::Escape()});
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::qWait(200);
    EXPECT_TRUE(hand.done());
    ASSERT_EQ(hand.seen().size(), 1u);
    EXPECT_EQ(hand.seen()[0].kind, testing_support::Seen::FileDialog);
    EXPECT_EQ(list()->m_category, CString("Registry"));
}

TEST_F(Frame, ApplicationCommandsReachTheApplication)
{
    Activate(tree());
    for (UINT id : {UINT(ID_APP_ABOUT), UINT(ID_FILE_PRINT_SETUP), UINT(ID_FILE_NEW), UINT(ID_FILE_OPEN)})
        EXPECT_EQ(Handler(id), AfxGetApp()) << id;
    QAction* about = MenuItem("Help", "About Pellomarch...");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isEnabled());
}

TEST_F(Frame, AboutIsAModalDialogOwnedByTheMainWindow)
{
    QString title;
    bool owned = false;
    bool versionShown = false;
    EXPECT_TRUE(RunAnswering(ID_APP_ABOUT, [&](QWidget* modal) {
        title = modal->windowTitle();
        owned = modal->parentWidget() && modal->parentWidget()->window() == frame()->GetWidget();
        for (QLabel* label : modal->findChildren<QLabel*>())
            versionShown = versionShown || label->text() == "Pellomarch Version 1.0 b2";
        QTest::keyClick(modal, Qt::Key_Escape);
    }));
    EXPECT_EQ(title, "About Pellomarch");
    EXPECT_TRUE(owned);
    EXPECT_TRUE(versionShown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Frame, AddAndRemoveButtonsShowTooltipAndPrompt)
{
    auto* bar = qobject_cast<QToolBar*>(toolBar()->GetWidget());
    ASSERT_NE(bar, nullptr);
    struct Case {
        UINT id;
        const char* tip;
        const char* prompt;
    };
    for (const Case& c : {Case{ID_PROGRAM_ADD, "Add", "Add a new program"},
                          Case{ID_PROGRAM_REMOVE, "Remove", "Remove an existing program"}}) {
        SCOPED_TRACE(c.tip);
        const int index = ButtonIndex(c.id);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, bar->actions().size());
        QAction* action = bar->actions().at(index);
        EXPECT_EQ(action->toolTip(), c.tip);
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        QTest::mouseMove(button);
        QTest::qWait(50);
        UpdatePass();
        EXPECT_STREQ(statusBar()->GetPaneText(0), c.prompt);
    }
}

TEST_F(Frame, EveryToolbarButtonIsNamedByItsTipForScreenReaders)
{
    auto* bar = qobject_cast<QToolBar*>(toolBar()->GetWidget());
    ASSERT_NE(bar, nullptr);
    int named = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        SCOPED_TRACE(action->toolTip().toStdString());
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(action->toolTip().isEmpty());
        EXPECT_EQ(button->text(QAccessible::Name), action->toolTip());
        ++named;
    }
    EXPECT_EQ(named, 8);
}

TEST_F(Frame, ScreenReadersHearEveryMenuItemByItsTextAndNoColumnAsOne)
{
    auto* window = qobject_cast<QMainWindow*>(frame()->GetWidget());
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->menuBar());
    ASSERT_NE(bar, nullptr);
    QStringList items;
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* popup = bar->child(i)->childCount() ? bar->child(i)->child(0) : nullptr;
        ASSERT_NE(popup, nullptr);
        for (int j = 0; j < popup->childCount(); ++j) {
            QAccessibleInterface* item = popup->child(j);
            if (item->role() != QAccessible::Separator)
                items << item->text(QAccessible::Name) + "|" + item->text(QAccessible::Accelerator);
        }
    }
    EXPECT_TRUE(items.contains("Add|Ctrl+A")) << items.join(", ").toStdString();
    for (const QString& item : items)
        EXPECT_FALSE(item.startsWith('|') || item.contains('\t') || item.contains('&')) << item.toStdString();

    // The tree's one column, hidden, is no "1"; its items and the list's columns have their texts.
    QStringList categories;
    QAccessibleInterface* treeFace = QAccessible::queryAccessibleInterface(tree()->GetWidget());
    for (int i = 0; i < treeFace->childCount(); ++i)
        categories << treeFace->child(i)->text(QAccessible::Name);
    EXPECT_FALSE(categories.contains("1")) << categories.join(", ").toStdString();
    EXPECT_TRUE(categories.contains("Registry") && categories.contains("Startup") && categories.contains("Temp"));
    QAccessibleInterface* listFace = QAccessible::queryAccessibleInterface(list()->GetWidget());
    EXPECT_EQ(listFace->child(0)->text(QAccessible::Name), "Program Name");
    EXPECT_EQ(listFace->child(1)->text(QAccessible::Name), "Path");
}

TEST_F(Frame, ShiftF1EntersTheHelpMode)
{
    QWidget* focus = FocusTree();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(frame()->IsInHelpMode());
    EXPECT_STREQ(statusBar()->GetPaneText(0), "Select an object on which to get Help");
    frame()->ExitHelpMode();
}

// The program's manual has a topic for every subject help mode and F1 give here.
class FrameHelp : public Frame {
protected:
    void SetUp() override
    {
        Frame::SetUp();
        m_helpFile = GetDosFileNameA(PELLOMARCH_MANUAL);
        ASSERT_FALSE(m_helpFile.empty());
        m_before = AfxGetApp()->m_pszHelpFilePath;
        AfxGetApp()->m_pszHelpFilePath = m_helpFile.c_str();
        QFile manual(PELLOMARCH_MANUAL);
        ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
        m_manual = QString::fromUtf8(manual.readAll());
    }
    void TearDown() override
    {
        AfxGetApp()->m_pszHelpFilePath = m_before;
        if (QWidget* help = afx::detail::CurrentHelpWindow())
            help->close();
    }

    // The topic shown, and that the manual has it.
    void ExpectTopic(DWORD context)
    {
        EXPECT_EQ(afx::detail::CurrentHelpContext(), context);
        EXPECT_TRUE(m_manual.contains(QStringLiteral("name=\"0x%1\"").arg(context, 0, 16))) << std::hex << context;
        QWidget* help = afx::detail::CurrentHelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        help->close();
    }

    std::string m_helpFile;
    LPCTSTR m_before = nullptr;
    QString m_manual;
};

TEST_F(FrameHelp, HelpModeOnAToolbarButtonShowsThatCommandsTopic)
{
    auto* bar = qobject_cast<QToolBar*>(toolBar()->GetWidget());
    for (UINT id : {UINT(ID_PROGRAM_ADD), UINT(ID_PROGRAM_REMOVE), UINT(ID_APP_ABOUT)}) {
        QWidget* focus = FocusTree();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_F1, Qt::ShiftModifier);
        ASSERT_TRUE(frame()->IsInHelpMode());
        QWidget* button = bar->widgetForAction(bar->actions().at(ButtonIndex(id)));
        QWidget* top = button->window();
        // As the window system delivers the click: to the Qt window first.
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, button->mapTo(top, button->rect().center()));
        EXPECT_FALSE(frame()->IsInHelpMode());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the button ran its command";
        ExpectTopic(0x10000 + id);
    }
}

TEST_F(FrameHelp, F1InTheAboutBoxShowsItsTopicUsableWhileTheBoxIsUp)
{
    EXPECT_TRUE(RunAnswering(ID_APP_ABOUT, [&](QWidget* modal) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key_F1);
        EXPECT_EQ(QApplication::activeModalWidget(), modal) << "F1 ended the box";
        // Keys reach the help window as the window system delivers them: it is not blocked.
        if (auto* help = qobject_cast<QTextBrowser*>(afx::detail::CurrentHelpWindow())) {
            help->resize(300, 120);
            QTest::qWait(50);
            help->verticalScrollBar()->setValue(0);
            ASSERT_GT(help->verticalScrollBar()->maximum(), 0);
            QTest::keyClick(help->windowHandle(), Qt::Key_PageDown);
            QTest::qWait(20);
            EXPECT_GT(help->verticalScrollBar()->value(), 0);
        }
        QTest::keyClick(modal, Qt::Key_Escape);
    }));
    ExpectTopic(0x20000 + IDD_ABOUTBOX);
}

TEST_F(Frame, RecentFileIsGrayedWhileTheListIsEmpty)
{
    QAction* recent = MenuItem("File", "Recent File");
    ASSERT_NE(recent, nullptr);
    EXPECT_FALSE(recent->isEnabled());
}

TEST_F(Frame, SaveWritesAnEmptyFileAndTheCaptionStays)
{
    CString caption;
    frame()->GetWindowText(caption);
    EXPECT_STREQ(caption, "Pellomarch");

    const QString file = g_testDir->filePath("saved.pel");
    Activate(tree());
    const bool asked = RunAnswering(ID_FILE_SAVE, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QLineEdit* name = dialog ? dialog->findChild<QLineEdit*>() : nullptr;
        if (name) {
            // The name as typed into the dialog's own field, then its OK. (Typed key by key, the
            // field's completer may take the Enter.)
            name->setText(file);
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    EXPECT_TRUE(asked);
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), 0);
    frame()->GetWindowText(caption);
    EXPECT_STREQ(caption, "Pellomarch");

    // Now the document has a name: saved again without asking.
    EXPECT_FALSE(RunAnswering(ID_FILE_SAVE, [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); }));
    EXPECT_EQ(QFileInfo(file).size(), 0);
    frame()->GetWindowText(caption);
    EXPECT_STREQ(caption, "Pellomarch");
}

} // namespace
