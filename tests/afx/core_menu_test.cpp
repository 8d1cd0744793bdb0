// Menus while the program runs: the frame's menu bar through GetMenu, a popup inserted in it and
// changed, command ranges, context menus shown with TrackPopupMenu, the keys that ask for one,
// item texts from the update pass, and what screen readers hear of menu items.

#include "PopupHand.h"
#include "core_support.h"

#include "sample/resource.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>

using namespace coretest;
using testing_support::PopupHand;

namespace {

constexpr UINT NoItem = 0xFFFFFFFF;

void command(CFrameWnd* frame, UINT id)
{
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

void activate(CFrameWnd* frame)
{
    frame->GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame->GetWidget()));
}

QStringList titles(QWidget* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

QAction* itemOf(QMenu* menu, UINT id)
{
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && !a->menu() && a->data().toUInt() == id)
            return a;
    }
    return nullptr;
}

void clickItem(QMenu* menu, UINT id, Qt::MouseButton button = Qt::LeftButton)
{
    QAction* a = itemOf(menu, id);
    ASSERT_NE(a, nullptr) << id;
    QTest::mouseClick(menu, button, {}, menu->actionGeometry(a).center());
}

// Opens a popup of the menu bar as a click does, and hands it to act while it is open.
void withBarMenu(CFrameWnd* frame, const char* title, const std::function<void(QMenu*)>& act)
{
    auto* window = qobject_cast<QMainWindow*>(frame->GetWidget());
    QMenu* menu = menuOf(frame, title);
    ASSERT_NE(menu, nullptr) << title;
    clickThroughWindow(window->menuBar(), window->menuBar()->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    act(menu);
    if (menu->isVisible())
        menu->close();
}

} // namespace

TEST(Menu, TheMenuBarTakesAPopupAfterViewWhoseItemsComeAndGoWhileTheProgramRuns)
{
    Started s;
    activate(s.frame);
    CMenu* bar = s.frame->GetMenu();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(CMenu::FromHandle(bar->m_hMenu), bar);
    ASSERT_EQ(bar->GetMenuItemCount(), 4);
    int view = -1;
    for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
        CString text;
        bar->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        if (text == "&View")
            view = i;
    }
    ASSERT_EQ(view, 2);

    s.frame->m_machines = {"Games Bottle", "~/.wine"};
    CMenu machines;
    ASSERT_TRUE(machines.CreatePopupMenu());
    for (UINT i = 0; i < 2; ++i)
        ASSERT_TRUE(machines.AppendMenu(MF_STRING, ID_MACHINE_FIRST + i, s.frame->m_machines[i].c_str()));
    const HMENU hMachines = machines.Detach();
    ASSERT_TRUE(bar->InsertMenu(static_cast<UINT>(view + 1), MF_BYPOSITION | MF_POPUP,
                                reinterpret_cast<UINT_PTR>(hMachines), "&Machine"));
    s.frame->DrawMenuBar();
    auto* window = qobject_cast<QMainWindow*>(s.frame->GetWidget());
    EXPECT_EQ(titles(window->menuBar()), (QStringList{"&File", "&Edit", "&View", "&Machine", "&Help"}));
    CMenu* shown = bar->GetSubMenu(view + 1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->m_hMenu, hMachines);

    // Opened, the update pass checks the machine shown and each item has its prompt of now.
    s.frame->m_shownMachine = ID_MACHINE_FIRST + 1;
    QString prompt;
    bool firstChecked = true;
    bool firstMarked = true;
    bool secondChecked = false;
    withBarMenu(s.frame, "Machine", [&](QMenu* menu) {
        firstChecked = itemOf(menu, ID_MACHINE_FIRST)->isChecked();
        firstMarked = itemOf(menu, ID_MACHINE_FIRST)->isCheckable(); // an empty box, or nothing
        secondChecked = itemOf(menu, ID_MACHINE_FIRST + 1)->isChecked();
        menu->setActiveAction(itemOf(menu, ID_MACHINE_FIRST));
        prompt = QString::fromStdString(s.frame->m_wndStatusBar.GetPaneText(0).str());
        Log().clear();
        clickItem(menu, ID_MACHINE_FIRST);
    });
    EXPECT_FALSE(firstChecked);
    EXPECT_FALSE(firstMarked);
    EXPECT_TRUE(secondChecked);
    EXPECT_EQ(prompt, "Show the startup programs of Games Bottle");
    // One handler serves the range, and learns which item it was.
    EXPECT_EQ(Log(), std::vector<std::string>{"machine 0"});
    EXPECT_EQ(s.frame->m_shownMachine, static_cast<UINT>(ID_MACHINE_FIRST));

    // A machine gone and one come: the idle pass takes the new item as it does the others.
    ASSERT_TRUE(shown->DeleteMenu(ID_MACHINE_FIRST + 1, MF_BYCOMMAND));
    s.frame->m_machines.push_back("Bottles: Office");
    ASSERT_TRUE(shown->AppendMenu(MF_STRING, ID_MACHINE_FIRST + 2, "Bottles: Office"));
    s.frame->m_shownMachine = ID_MACHINE_FIRST + 2;
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(shown->GetMenuItemCount(), 2);
    EXPECT_EQ(shown->GetMenuState(ID_MACHINE_FIRST, MF_BYCOMMAND), MF_ENABLED);
    EXPECT_EQ(shown->GetMenuState(ID_MACHINE_FIRST + 2, MF_BYCOMMAND), MF_ENABLED | MF_CHECKED);
    EXPECT_EQ(shown->GetMenuState(ID_MACHINE_FIRST + 1, MF_BYCOMMAND), NoItem);
    Log().clear();
    command(s.frame, ID_MACHINE_FIRST + 2);
    EXPECT_EQ(Log(), std::vector<std::string>{"machine 2"});
}

TEST(Menu, ItemsAreFoundByCommandInSubmenusOrByPlace)
{
    Started s;
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, 100, "&One"));
    ASSERT_TRUE(menu.AppendMenu(MF_SEPARATOR));
    CMenu sub;
    ASSERT_TRUE(sub.CreatePopupMenu());
    ASSERT_TRUE(sub.AppendMenu(MF_STRING | MF_GRAYED, 200, "Two"));
    ASSERT_TRUE(sub.AppendMenu(MF_STRING | MF_CHECKED, 201, "Three"));
    const HMENU hSub = sub.Detach();
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(hSub), "&More"));
    EXPECT_FALSE(menu.AppendMenu(MF_POPUP, 0x7777, "No such menu"));

    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    const UINT ids[] = {menu.GetMenuItemID(0), menu.GetMenuItemID(1), menu.GetMenuItemID(2), menu.GetMenuItemID(3)};
    EXPECT_EQ(ids[0], 100u);
    EXPECT_EQ(ids[1], 0u);      // a separator
    EXPECT_EQ(ids[2], NoItem);  // a submenu
    EXPECT_EQ(ids[3], NoItem);  // past the end
    EXPECT_EQ(menu.GetSubMenu(0), nullptr);
    ASSERT_NE(menu.GetSubMenu(2), nullptr);
    EXPECT_EQ(menu.GetSubMenu(2)->m_hMenu, hSub);

    const struct {
        UINT item;
        UINT flags;
        UINT state;
    } states[] = {
        {200, MF_BYCOMMAND, MF_GRAYED | MF_DISABLED}, // found in the submenu
        {201, MF_BYCOMMAND, MF_CHECKED},
        {1, MF_BYPOSITION, MF_SEPARATOR},
        {2, MF_BYPOSITION, MF_POPUP | (2u << 8)},
        {999, MF_BYCOMMAND, NoItem},
        {3, MF_BYPOSITION, NoItem},
    };
    for (const auto& c : states)
        EXPECT_EQ(menu.GetMenuState(c.item, c.flags), c.state) << c.item;

    // Each change gives the state before it.
    EXPECT_EQ(menu.CheckMenuItem(201, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(menu.CheckMenuItem(201, MF_BYCOMMAND | MF_UNCHECKED), MF_UNCHECKED);
    EXPECT_EQ(menu.CheckMenuItem(0, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(menu.GetMenuState(100, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(menu.EnableMenuItem(200, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED | MF_DISABLED);
    EXPECT_EQ(menu.GetMenuState(200, MF_BYCOMMAND), MF_ENABLED);
    EXPECT_EQ(menu.CheckMenuItem(999, MF_CHECKED), NoItem);
    EXPECT_EQ(menu.EnableMenuItem(999, MF_GRAYED), NoItem);

    // By command, an item goes before the one named, in the menu that holds that one.
    ASSERT_TRUE(menu.InsertMenu(201, MF_BYCOMMAND, 202, "Before Three"));
    CMenu* more = CMenu::FromHandle(hSub);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->GetMenuItemID(1), 202u);
    EXPECT_FALSE(menu.InsertMenu(999, MF_BYCOMMAND, 203, "Nowhere"));
    ASSERT_TRUE(menu.ModifyMenu(100, MF_BYCOMMAND, 101, "&Uno"));
    CString text;
    EXPECT_EQ(menu.GetMenuString(0, text, MF_BYPOSITION), 4);
    EXPECT_EQ(text, "&Uno");
    EXPECT_EQ(menu.GetMenuItemID(0), 101u);

    // Removed, the submenu lives on under its handle; deleted, it goes.
    ASSERT_TRUE(menu.RemoveMenu(2, MF_BYPOSITION));
    EXPECT_EQ(menu.GetMenuItemCount(), 2);
    ASSERT_NE(CMenu::FromHandle(hSub), nullptr);
    EXPECT_EQ(CMenu::FromHandle(hSub)->GetMenuItemCount(), 3);
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(hSub), "&More"));
    ASSERT_TRUE(menu.DeleteMenu(2, MF_BYPOSITION));
    EXPECT_EQ(CMenu::FromHandle(hSub), nullptr);
    EXPECT_FALSE(menu.DeleteMenu(2, MF_BYPOSITION));

    // A CMenu takes its menu with it; a detached one stays.
    HMENU hKept = nullptr;
    HMENU hGone = nullptr;
    {
        CMenu kept;
        CMenu gone;
        ASSERT_TRUE(kept.CreatePopupMenu());
        ASSERT_TRUE(gone.CreatePopupMenu());
        EXPECT_FALSE(gone.CreatePopupMenu());
        hKept = kept.Detach();
        hGone = gone.m_hMenu;
    }
    EXPECT_EQ(CMenu::FromHandle(hGone), nullptr);
    CMenu again;
    ASSERT_TRUE(again.Attach(hKept));
    EXPECT_EQ(CMenu::FromHandle(hKept), &again);
    EXPECT_EQ(CMenu::FromHandle(reinterpret_cast<HMENU>(0x7777)), nullptr);
}

TEST(ContextMenu, TrackPopupMenuRunsTheUpdatePassAndPostsTheChoiceThroughTheFramesRouting)
{
    Started s;
    activate(s.frame);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, ID_BOTH, "&Both");
    menu.AppendMenu(MF_STRING, ID_OFF, "&Off");
    menu.AppendMenu(MF_STRING, ID_NONE, "&None");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_SAMPLE_ADD, "&Add");
    TestView::s_addText = "&Add Row\tIns";

    std::vector<bool> enabled;
    QString addText;
    PopupHand hand([&](QMenu* popup) {
        for (UINT id : {ID_BOTH, ID_OFF, ID_NONE, UINT(ID_SAMPLE_ADD)})
            enabled.push_back(itemOf(popup, id)->isEnabled());
        addText = itemOf(popup, ID_SAMPLE_ADD)->text();
        clickItem(popup, ID_BOTH);
    });
    Log().clear();
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 100, 100, s.frame));
    EXPECT_TRUE(hand.acted());
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(addText, "&Add Row\tIns");
    // Posted, as the system does: it comes once TrackPopupMenu has returned.
    EXPECT_TRUE(Log().empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Log(), std::vector<std::string>{"view 0"});
}

TEST(ContextMenu, TheChoiceIsReturnedOrPostedOrNoneAsTheFlagsAndTheUserSay)
{
    Started s;
    activate(s.frame);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, ID_BOTH, "&Both");
    menu.AppendMenu(MF_STRING, ID_FRAME, "&Frame");
    const struct {
        UINT flags;
        Qt::MouseButton button; // NoButton: Escape
        BOOL result;
        std::vector<std::string> posted;
    } cases[] = {
        {TPM_RETURNCMD, Qt::LeftButton, static_cast<BOOL>(ID_FRAME), {}},
        {TPM_RETURNCMD | TPM_RIGHTBUTTON, Qt::RightButton, static_cast<BOOL>(ID_FRAME), {}},
        {TPM_RETURNCMD, Qt::NoButton, 0, {}},
        {TPM_LEFTALIGN, Qt::NoButton, TRUE, {}},
        {TPM_RIGHTBUTTON, Qt::RightButton, TRUE, {"frame"}},
        // Without TPM_RIGHTBUTTON only the left button chooses.
        {TPM_RETURNCMD | TPM_LEFTBUTTON, Qt::RightButton, 0, {}},
        {TPM_LEFTBUTTON, Qt::RightButton, TRUE, {}},
    };
    for (const auto& c : cases) {
        bool stillOpen = false;
        PopupHand hand([&](QMenu* popup) {
            if (c.button == Qt::NoButton) {
                QTest::keyClick(popup, Qt::Key_Escape);
                return;
            }
            clickItem(popup, ID_FRAME, c.button);
            stillOpen = popup->isVisible();
        });
        Log().clear();
        EXPECT_EQ(menu.TrackPopupMenu(c.flags, 120, 90, s.frame), c.result) << c.flags;
        EXPECT_TRUE(hand.acted());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(Log(), c.posted) << c.flags << " " << c.button;
        EXPECT_EQ(stillOpen, c.button == Qt::RightButton && !(c.flags & TPM_RIGHTBUTTON)) << c.flags;
    }
}

TEST(ContextMenu, AHighlightedItemShowsItsPromptAndTheIdleTextComesBackAfter)
{
    Started s;
    activate(s.frame);
    for (UINT flags : {TPM_LEFTALIGN, TPM_NONOTIFY}) {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        menu.AppendMenu(MF_STRING, ID_SAMPLE_ADD, "&Add");
        menu.AppendMenu(MF_STRING, ID_NONE, "&None");
        s.frame->SetMessageText("before");
        QString prompt;
        bool noneEnabled = false;
        PopupHand hand([&](QMenu* popup) {
            noneEnabled = itemOf(popup, ID_NONE)->isEnabled();
            popup->setActiveAction(itemOf(popup, ID_SAMPLE_ADD));
            prompt = QString::fromStdString(s.frame->m_wndStatusBar.GetPaneText(0).str());
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        menu.TrackPopupMenu(flags, 100, 100, s.frame);
        ASSERT_TRUE(hand.acted());
        if (flags == TPM_NONOTIFY) {
            // Nobody heard of the menu: no update pass, no prompt.
            EXPECT_TRUE(noneEnabled);
            EXPECT_EQ(prompt, "before");
            EXPECT_EQ(s.frame->m_wndStatusBar.GetPaneText(0), "before");
        } else {
            EXPECT_FALSE(noneEnabled);
            EXPECT_EQ(prompt, "Add a new program");
            EXPECT_EQ(s.frame->m_wndStatusBar.GetPaneText(0), "For Help, press F1");
        }
    }
}

TEST(ContextMenu, AMenuResourceGivesItsPopupsAndTheAlignmentPlacesThemAgainstThePoint)
{
    Started s;
    activate(s.frame);
    CMenu loaded;
    ASSERT_TRUE(loaded.LoadMenu(IDR_CONTEXT));
    EXPECT_FALSE(CMenu().LoadMenu(9999));
    CMenu* popup = loaded.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetMenuItemCount(), 4);
    EXPECT_EQ(popup->GetMenuItemID(3), static_cast<UINT>(ID_EDIT_COPY));

    const struct {
        UINT flags;
        QPoint corner; // of the menu that stands on the point (300, 200)
    } cases[] = {
        {TPM_LEFTALIGN | TPM_TOPALIGN, {300, 200}},
        {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {300, 200}},
    };
    for (const auto& c : cases) {
        QRect where;
        PopupHand hand([&](QMenu* shown) {
            where = shown->geometry();
            clickItem(shown, ID_SAMPLE_ADD);
        });
        Log().clear();
        EXPECT_TRUE(popup->TrackPopupMenu(c.flags | TPM_RETURNCMD, 300, 200, s.frame) == ID_SAMPLE_ADD);
        ASSERT_TRUE(hand.acted());
        if (c.flags & TPM_RIGHTALIGN)
            EXPECT_EQ(where.bottomRight() + QPoint(1, 1), c.corner);
        else
            EXPECT_EQ(where.topLeft(), c.corner);
    }
}

TEST(ContextMenu, ShiftF10AndTheMenuKeyAskTheFocusedViewWithNoPointUnlessAnAcceleratorTakesThem)
{
    Started s;
    activate(s.frame);
    auto* edit = qobject_cast<QLineEdit*>(s.pane(1)->GetWidget());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    for (auto [key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        ContextMenus().clear();
        QTest::keyClick(edit, key, modifiers);
        ASSERT_EQ(ContextMenus().size(), 1u) << key;
        EXPECT_EQ(ContextMenus()[0].window, s.pane(1));
        EXPECT_EQ(ContextMenus()[0].pWnd, s.pane(1));
        EXPECT_EQ(ContextMenus()[0].point, CPoint(-1, -1));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the control's own menu came too";
    }
    ContextMenus().clear();
    QTest::keyClick(edit, Qt::Key_F10);
    QTest::keyClick(edit, Qt::Key_Menu, Qt::ControlModifier);
    EXPECT_TRUE(ContextMenus().empty());

    // The frame's keys come first: Shift+F10 as an accelerator runs its command instead.
    ACCEL shiftF10{FVIRTKEY | FSHIFT, static_cast<WORD>(VK_F10), static_cast<WORD>(ID_BOTH)};
    const HACCEL old = s.frame->m_hAccelTable;
    s.frame->m_hAccelTable = CreateAcceleratorTable(&shiftF10, 1);
    DestroyAcceleratorTable(old);
    Log().clear();
    QTest::keyClick(edit, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(ContextMenus().empty());
    EXPECT_EQ(Log(), std::vector<std::string>{"view 1"});
}

TEST(Accelerators, ATableTheProgramMakesWhileItRunsTakesTheKeys)
{
    Started s;
    activate(s.frame);
    QWidget* focus = s.pane(0)->GetWidget();
    focus->setFocus();
    // The resource's table, and F5 added to it.
    const int count = CopyAcceleratorTable(s.frame->m_hAccelTable, nullptr, 0);
    ASSERT_GT(count, 0);
    std::vector<ACCEL> entries(static_cast<size_t>(count));
    ASSERT_EQ(CopyAcceleratorTable(s.frame->m_hAccelTable, entries.data(), count), count);
    entries.push_back({FVIRTKEY, static_cast<WORD>(VK_F5), static_cast<WORD>(ID_BOTH)});
    const HACCEL table = CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
    ASSERT_NE(table, nullptr);
    Log().clear();
    QTest::keyClick(focus, Qt::Key_F5);
    EXPECT_TRUE(Log().empty()) << "F5 was no key of the frame's yet";

    EXPECT_TRUE(DestroyAcceleratorTable(s.frame->m_hAccelTable));
    s.frame->m_hAccelTable = table;
    QTest::keyClick(focus, Qt::Key_F5);
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Log(), (std::vector<std::string>{"view 0", "add"}));

    ACCEL copy[2] = {};
    EXPECT_EQ(CopyAcceleratorTable(table, copy, 2), 2);
    EXPECT_EQ(copy[0].cmd, entries[0].cmd);
    EXPECT_EQ(CreateAcceleratorTable(nullptr, 1), nullptr);
    EXPECT_EQ(CreateAcceleratorTable(copy, 0), nullptr);
    EXPECT_FALSE(DestroyAcceleratorTable(reinterpret_cast<HACCEL>(copy)));
}

TEST(UpdatePass, SetTextRenamesMenuItemsOfTheBarAndPopupsButNoToolbarButton)
{
    Started s;
    activate(s.frame);
    QAction* button = toolAction(s.frame, ID_SAMPLE_ADD);
    QWidget* buttonWidget = s.frame->GetWidget()->findChild<QToolBar*>()->widgetForAction(button);
    const QString buttonText = button->text();
    const QString buttonName = buttonWidget->accessibleName();

    s.frame->m_undoText = "&Undo Disable of Updater\tCtrl+Z";
    TestView::s_addText = "&Add Row\tCtrl+A";
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(menuAction(s.frame, ID_EDIT_UNDO)->text(), "&Undo Disable of Updater\tCtrl+Z");
    EXPECT_TRUE(menuAction(s.frame, ID_EDIT_UNDO)->isEnabled());
    EXPECT_EQ(menuAction(s.frame, ID_SAMPLE_ADD)->text(), "&Add Row\tCtrl+A");
    EXPECT_EQ(button->text(), buttonText);
    EXPECT_EQ(buttonWidget->accessibleName(), buttonName);
    EXPECT_EQ(buttonName, "Add");

    // As the menu opens, its items take the text of now.
    s.frame->m_undoText.clear();
    QString undoText;
    bool undoEnabled = true;
    withBarMenu(s.frame, "Edit", [&](QMenu* menu) {
        undoText = itemOf(menu, ID_EDIT_UNDO)->text();
        undoEnabled = itemOf(menu, ID_EDIT_UNDO)->isEnabled();
    });
    EXPECT_EQ(undoText, "&Undo\tCtrl+Z");
    EXPECT_FALSE(undoEnabled);
}

TEST(Accessibility, MenuItemsAreNamedByTheirTextWithoutTheKeyWhichIsTheirShortcut)
{
    Started s;
    activate(s.frame);
    s.frame->m_undoText = "&Undo Disable of Updater\tCtrl+Z";
    s.frame->OnIdleUpdateCmdUI();
    auto* window = qobject_cast<QMainWindow*>(s.frame->GetWidget());
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->menuBar());
    ASSERT_NE(bar, nullptr);
    QStringList names;
    QString undoKey;
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* title = bar->child(i);
        names << title->text(QAccessible::Name);
        QAccessibleInterface* popup = title->childCount() > 0 ? title->child(0) : nullptr;
        ASSERT_NE(popup, nullptr) << title->text(QAccessible::Name).toStdString();
        for (int j = 0; j < popup->childCount(); ++j) {
            QAccessibleInterface* item = popup->child(j);
            if (item->role() == QAccessible::Separator)
                continue;
            EXPECT_EQ(item->role(), QAccessible::MenuItem);
            const QString name = item->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty());
            EXPECT_FALSE(name.contains('\t') || name.contains('&')) << name.toStdString();
            EXPECT_EQ(item->parent()->object(), popup->object());
            EXPECT_EQ(popup->indexOfChild(item), j);
            names << name;
            if (name == "Undo Disable of Updater")
                undoKey = item->text(QAccessible::Accelerator);
        }
    }
    EXPECT_EQ(names.mid(0, 6), (QStringList{"File", "Add", "Remove", "Save", "Recent File", "Exit"}));
    EXPECT_TRUE(names.contains("Undo Disable of Updater"));
    EXPECT_EQ(undoKey, "Ctrl+Z");

    // A context menu's items, and a press through the interface runs the item.
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, ID_BOTH, "Copy &Command\tCtrl+C");
    QString name;
    QAccessible::State state;
    PopupHand hand([&](QMenu* popup) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(popup)->child(0);
        name = item->text(QAccessible::Name);
        state = item->state();
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, s.frame), static_cast<BOOL>(ID_BOTH));
    EXPECT_EQ(name, "Copy Command");
    EXPECT_FALSE(state.disabled);
    EXPECT_FALSE(state.invisible);
}

TEST(StatusBar, AProgramsPaneShowsWhatItsUpdateHandlerSaysOrWhatTheProgramSetWhileEnabled)
{
    Started s;
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_ROW, ID_INDICATOR_CAPS};
    CStatusBar& bar = s.frame->m_wndStatusBar;
    ASSERT_TRUE(bar.SetIndicators(indicators, 3));
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(bar.GetPaneText(1), ""); // disabled
    TestView::s_rowEnabled = true;
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(bar.GetPaneText(1), "No row"); // its string

    // A text set by the program is the one the pane shows whenever it is enabled.
    bar.SetPaneText(1, "Updater: runs at a plain wineboot");
    EXPECT_EQ(bar.GetPaneText(1), "Updater: runs at a plain wineboot");
    TestView::s_rowEnabled = false;
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(bar.GetPaneText(1), "");
    TestView::s_rowEnabled = true;
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(bar.GetPaneText(1), "Updater: runs at a plain wineboot");
    // And the update pass's own text wins from then on.
    TestView::s_rowText = "Updater: disabled; C:\\Tools\\updater.exe is there";
    s.frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(bar.GetPaneText(1), TestView::s_rowText.c_str());
}

TEST(StatusBar, APaneTakesTheWidthAndTheShareOfTheRoomTheProgramGivesIt)
{
    Started s;
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_ROW, ID_INDICATOR_CAPS};
    CStatusBar& bar = s.frame->m_wndStatusBar;
    ASSERT_TRUE(bar.SetIndicators(indicators, 3));
    s.frame->GetWidget()->resize(800, 400);
    s.frame->GetWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.frame->GetWidget()));
    // The panes' labels, in the order of the panes.
    const auto paneWidth = [&](int index) {
        const QList<QLabel*> labels = bar.GetWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        return index < labels.size() ? labels[index]->width() : -1;
    };
    TestView::s_rowEnabled = true;
    bar.SetPaneText(1, "row");
    bar.SetPaneInfo(2, ID_INDICATOR_CAPS, SBPS_NORMAL, 40);
    bar.SetPaneInfo(1, ID_INDICATOR_ROW, SBPS_STRETCH, 50);
    QTest::qWait(20);
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(id, static_cast<UINT>(ID_INDICATOR_ROW));
    EXPECT_EQ(style, SBPS_STRETCH);
    EXPECT_EQ(width, 50);
    bar.GetPaneInfo(2, id, style, width);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(paneWidth(2), 52); // its width and the margin around the text
    // Sharing the room with the message area, the row pane gets far more than it asked for.
    EXPECT_GT(paneWidth(1), 150);
    EXPECT_EQ(bar.GetPaneText(1), "row");
}

TEST(Frame, ACaptionThatTheProgramSetsStaysThroughTheFramesOwnUpdates)
{
    TestFrame::s_plainTitle = true;
    Started s;
    TestFrame::s_plainTitle = false;
    s.frame->SetTitle("Sample - Games Bottle");
    s.frame->OnUpdateFrameTitle(TRUE);
    EXPECT_EQ(s.frame->GetWidget()->windowTitle(), "Sample - Games Bottle");
    ASSERT_TRUE(s.doc->DoSave("C:\\caption.smp"));
    EXPECT_EQ(s.frame->GetWidget()->windowTitle(), "Sample - Games Bottle");
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(s.frame->GetWidget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(QAccessible::Name), "Sample - Games Bottle");
}
