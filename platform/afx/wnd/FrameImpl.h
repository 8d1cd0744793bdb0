#pragma once

// Inside the library only: the Qt side of a frame window.

#include "resdata/ResourceData.h"
#include "win/WinTypes.h"

#include <QMainWindow>
#include <QPointer>

#include <vector>

class CFrameWnd;
class QAction;
class QKeyEvent;
class QMenu;

namespace afx::detail {

class FrameWindow : public QMainWindow {
public:
    FrameWindow(CFrameWnd* frame, QWidget* parent);

protected:
    bool event(QEvent* event) override;

private:
    static void reportFirstPaint();

    CFrameWnd* m_frame;
};

class FrameImpl {
public:
    explicit FrameImpl(CFrameWnd* frame) : m_frame(frame) {}

    void buildMenu(QMainWindow* window, unsigned menuId);
    void loadIcon(QMainWindow* window, unsigned iconId);
    // Makes the resource's table the frame's m_hAccelTable.
    bool loadAccelerators(unsigned id);
    // The update pass over a popup's items, which also takes each item's prompt from the frame.
    void updateMenu(QMenu* menu);
    void updateAllMenus();
    // The command of an accelerator that the key press matches, or 0.
    UINT acceleratorCommand(const QKeyEvent* event) const;
    // Runs the command of a menu item: in help mode it chooses the help subject instead.
    void runMenuCommand(UINT nID);
    static UINT AcceleratorOf(CFrameWnd* frame, const QKeyEvent* event);

    QMainWindow* window = nullptr;

private:
    CFrameWnd* m_frame;
};

// The command identifier a menu or toolbar action carries.
UINT CommandOf(const QAction* action);
void SetCommandOf(QAction* action, UINT nID);

// Installed once per process: accelerators before the focused control's keys, help mode's clicks,
// and the idle flag of the message loop.
void EnsureApplicationFilter();
bool TakeIdlePending();
void SetIdlePending();

} // namespace afx::detail
