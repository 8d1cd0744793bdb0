#pragma once

// How a control tells its owner about itself: WM_NOTIFY to the owner, whose handling reflects the
// notification back to the control's own map first.

#include "win/WinUser.h"

class CWnd;

namespace afx::detail {

// Fills in hwndFrom, idFrom and code; returns the notification's result.
LRESULT SendNotify(CWnd* pControl, UINT code, NMHDR& hdr);

} // namespace afx::detail
