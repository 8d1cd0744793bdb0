#include "afx/controls/Notify.h"

#include "afx/wnd/CWnd.h"

#include <QPoint>

namespace afx::detail {

LRESULT SendNotify(CWnd* pControl, UINT code, NMHDR& hdr)
{
    if (!pControl)
        return 0;
    hdr.hwndFrom = pControl->GetSafeHwnd();
    hdr.idFrom = static_cast<UINT_PTR>(pControl->GetDlgCtrlID());
    hdr.code = code;
    if (CWnd* owner = pControl->GetOwner())
        return owner->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    // A control without an owner still hears its own notifications, as a reflecting owner would
    // pass them.
    LRESULT result = 0;
    pControl->ReflectChildNotify(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr), &result);
    return result;
}

namespace {

void sendContextMenu(CWnd* pWnd, LPARAM lParam)
{
    if (pWnd)
        pWnd->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pWnd->GetSafeHwnd()), lParam);
}

} // namespace

void SendContextMenu(CWnd* pWnd, const QPoint& screen)
{
    sendContextMenu(pWnd, MAKELPARAM(static_cast<WORD>(screen.x()), static_cast<WORD>(screen.y())));
}

void SendKeyboardContextMenu(CWnd* pWnd)
{
    sendContextMenu(pWnd, MAKELPARAM(0xFFFF, 0xFFFF));
}

} // namespace afx::detail
