#include "afx/menu/MenuWidgets.h"

#include "afx/wnd/FrameImpl.h"
#include "afx/wnd/WndBridge.h"

#include <QAction>
#include <QMenu>

namespace afx::detail {
namespace {

bool isCommandItem(const QAction* action)
{
    return !action->isSeparator() && !action->menu();
}

// Depth first and in order, as the system looks an item up by its command.
MenuItemRef findCommand(QWidget* menu, UINT nID)
{
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QAction* action = actions[i];
        if (QMenu* sub = action->menu()) {
            if (MenuItemRef found = findCommand(sub, nID); found.action)
                return found;
        } else if (isCommandItem(action) && CommandOf(action) == nID) {
            return {menu, action, i};
        }
    }
    return {};
}

void destroyLater(QObject* object)
{
    // The item may be the one whose command is running now.
    if (QtCallbackScope::active())
        object->deleteLater();
    else
        delete object;
}

void applyState(QAction* action, UINT nFlags)
{
    action->setEnabled(!(nFlags & (MF_GRAYED | MF_DISABLED)));
    if (nFlags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
}

} // namespace

QString MenuText(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

void ForEachPopup(QWidget* menu, const std::function<void(QMenu*)>& visit)
{
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            visit(sub);
            ForEachPopup(sub, visit);
        }
    }
}

MenuItemRef FindMenuItem(QWidget* menu, UINT nPosition, UINT nFlags)
{
    if (!menu)
        return {};
    if (!(nFlags & MF_BYPOSITION))
        return findCommand(menu, nPosition);
    const QList<QAction*> actions = menu->actions();
    const auto position = static_cast<int>(nPosition);
    if (position < 0 || position >= actions.size())
        return {};
    return {menu, actions[position], position};
}

QAction* NewMenuItem(QWidget* menu, UINT nFlags, UINT_PTR nIDNewItem, const QString& text)
{
    if (nFlags & MF_SEPARATOR) {
        auto* separator = new QAction(menu);
        separator->setSeparator(true);
        return separator;
    }
    if (nFlags & MF_POPUP) {
        auto* sub = qobject_cast<QMenu*>(MenuOfHandle(reinterpret_cast<HMENU>(nIDNewItem)));
        if (!sub || sub == menu)
            return nullptr;
        // From now on the submenu goes with the menu that holds it; it stays a popup.
        sub->setParent(menu, sub->windowFlags());
        sub->setTitle(text);
        applyState(sub->menuAction(), nFlags);
        return sub->menuAction();
    }
    auto* action = new QAction(text, menu);
    SetCommandOf(action, static_cast<UINT>(nIDNewItem));
    applyState(action, nFlags);
    return action;
}

void DropMenuItem(const MenuItemRef& item, bool keepSubMenu)
{
    if (!item.action)
        return;
    item.menu->removeAction(item.action);
    if (QMenu* sub = item.action->menu()) {
        if (keepSubMenu)
            sub->setParent(nullptr, sub->windowFlags());
        else
            destroyLater(sub);
        return;
    }
    if (item.action->parent() == item.menu)
        destroyLater(item.action);
}

UINT MenuItemState(const QAction* action)
{
    if (action->isSeparator())
        return MF_SEPARATOR;
    UINT state = MF_ENABLED;
    if (!action->isEnabled())
        state |= MF_GRAYED | MF_DISABLED;
    if (action->isChecked())
        state |= MF_CHECKED;
    if (const QMenu* sub = action->menu())
        state |= MF_POPUP | (static_cast<UINT>(sub->actions().size()) << 8);
    return state;
}

void AppendResourceItems(QWidget* menu, const afx::res::MenuItem* items, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        const afx::res::MenuItem& item = items[i];
        const QString text = MenuText(item.text);
        if (item.flags & afx::res::MenuPopup) {
            QMenu* sub = NewPopupMenu(menu);
            sub->setTitle(text);
            applyState(sub->menuAction(), item.flags & (MF_GRAYED | MF_DISABLED));
            menu->addAction(sub->menuAction());
            AppendResourceItems(sub, item.children, item.childCount);
        } else if ((item.flags & afx::res::MenuSeparator) || item.id == 0) {
            menu->addAction(NewMenuItem(menu, MF_SEPARATOR, 0, {}));
        } else {
            menu->addAction(NewMenuItem(menu, item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED), item.id, text));
        }
    }
}

} // namespace afx::detail
