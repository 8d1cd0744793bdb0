#include "afx/wnd/CDC.h"

#include "afx/wnd/CWnd.h"

#include <QPainter>
#include <QWidget>

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)

namespace {

QColor colorOf(COLORREF c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

} // namespace

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount)
{
    if (!m_pPainter || !lpszString)
        return FALSE;
    m_pPainter->setPen(colorOf(m_textColor));
    const QString text = QString::fromUtf8(lpszString, nCount);
    m_pPainter->drawText(QPoint(x, y + m_pPainter->fontMetrics().ascent()), text);
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, const CString& str)
{
    return TextOut(x, y, str, str.GetLength());
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    if (m_pPainter && lpRect)
        m_pPainter->fillRect(QRect(QPoint(lpRect->left, lpRect->top), QPoint(lpRect->right - 1, lpRect->bottom - 1)),
                             colorOf(clr));
}

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    const COLORREF old = m_textColor;
    m_textColor = crColor;
    return old;
}

CPaintDC::CPaintDC(CWnd* pWnd)
{
    // Only a widget that is painting may be painted on; outside a paint event the context stays empty.
    QWidget* w = pWnd ? pWnd->GetWidget() : nullptr;
    if (w && w->testAttribute(Qt::WA_WState_InPaintEvent)) {
        m_pOwned = new QPainter(w);
        m_pPainter = m_pOwned;
    }
}

CPaintDC::~CPaintDC()
{
    delete m_pOwned;
}
