#pragma once

// Inside the library only: what screen readers hear of a menu's command items.

class QAction;
class QWidget;

namespace afx::detail {

// From the first call on, each command item of a menu is named by its text up to the tab, and
// the key after the tab is its shortcut, as on the system's menus.
void EnsureMenuItemNames();

// The menu or menu bar that shows the action, or null.
QWidget* MenuHolding(const QAction* action);

} // namespace afx::detail
