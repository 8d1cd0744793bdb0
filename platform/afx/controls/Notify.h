#pragma once

// How a control tells its owner about itself: WM_NOTIFY to the owner, whose handling reflects the
// notification back to the control's own map first.

#include "win/WinUser.h"

class CWnd;
class QPoint;

namespace afx::detail {

// Fills in hwndFrom, idFrom and code; returns the notification's result.
LRESULT SendNotify(CWnd* pControl, UINT code, NMHDR& hdr);

// WM_CONTEXTMENU to the window, at a point of the screen.
void SendContextMenu(CWnd* pWnd, const QPoint& screen);
// From the keyboard: the position is (-1, -1), and the handler picks a place of its own.
void SendKeyboardContextMenu(CWnd* pWnd);

} // namespace afx::detail
