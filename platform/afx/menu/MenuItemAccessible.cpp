#include "afx/menu/MenuItemAccessible.h"

#include "afx/wnd/FrameImpl.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

namespace afx::detail {
namespace {

// "&Undo Disable\tCtrl+Z": the name a screen reader says is "Undo Disable", the key "Ctrl+Z",
// as the system's menus give them.
QString spokenName(const QString& text)
{
    const QString label = text.left(text.indexOf(QLatin1Char('\t')));
    QString name;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == QLatin1Char('&') && i + 1 < label.size())
            ++i; // "&&" stands for one ampersand; a single one marks the mnemonic
        name += label[i];
    }
    return name;
}

QString keyOf(const QString& text)
{
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : text.mid(tab + 1);
}

// A command item of one of the library's menus: what Qt's own menu item says, but for the name,
// which leaves out the key that the item's text shows after a tab.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuItemAccessible(QAction* action) : m_action(action) {}

    bool isValid() const override { return m_action && holder(); }
    QObject* object() const override { return m_action; }
    QWindow* window() const override
    {
        QWidget* menu = holder();
        return menu && menu->window() ? menu->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(holder()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!m_action)
            return {};
        switch (t) {
        case QAccessible::Name: return spokenName(m_action->text());
        case QAccessible::Accelerator: return keyOf(m_action->text());
        case QAccessible::Description: return m_action->statusTip();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        QWidget* menu = holder();
        QRect r;
        if (auto* popup = qobject_cast<QMenu*>(menu))
            r = popup->actionGeometry(m_action);
        else if (auto* bar = qobject_cast<QMenuBar*>(menu))
            r = bar->actionGeometry(m_action);
        return r.isNull() ? r : r.translated(menu->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        QWidget* menu = holder();
        if (!m_action || !menu)
            return s;
        s.focusable = true;
        s.disabled = !m_action->isEnabled();
        s.invisible = !m_action->isVisible() || !menu->isVisible();
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        QAction* active = nullptr;
        if (auto* popup = qobject_cast<QMenu*>(menu))
            active = popup->activeAction();
        else if (auto* bar = qobject_cast<QMenuBar*>(menu))
            active = bar->activeAction();
        s.focused = s.hotTracked = active == m_action;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    // As a choice with the keyboard: an open menu closes and its owner hears of the command as
    // of any other choice.
    void doAction(const QString& actionName) override
    {
        if (!m_action || !m_action->isEnabled() || actionName != pressAction())
            return;
        auto* popup = qobject_cast<QMenu*>(holder());
        if (!popup || !popup->isVisible()) {
            m_action->trigger();
            return;
        }
        popup->setActiveAction(m_action);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(popup, &press);
    }
    QStringList keyBindingsForAction(const QString&) const override
    {
        const QString key = m_action ? keyOf(m_action->text()) : QString();
        return key.isEmpty() ? QStringList() : QStringList{key};
    }

private:
    QWidget* holder() const { return m_action ? MenuHolding(m_action) : nullptr; }

    QPointer<QAction> m_action;
};

QAccessibleInterface* menuItemFactory(const QString&, QObject* object)
{
    auto* action = qobject_cast<QAction*>(object);
    if (!action || action->isSeparator() || action->menu() || !CommandOf(action) || !MenuHolding(action))
        return nullptr;
    return new MenuItemAccessible(action);
}

} // namespace

QWidget* MenuHolding(const QAction* action)
{
    for (QObject* o : action->associatedObjects()) {
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))
            return static_cast<QWidget*>(o);
    }
    return nullptr;
}

void EnsureMenuItemNames()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(menuItemFactory);
}

} // namespace afx::detail
