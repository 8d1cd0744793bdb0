#include "afx/controls/Notify.h"

#include "afx/wnd/CWnd.h"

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

} // namespace afx::detail
