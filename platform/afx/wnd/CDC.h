#pragma once

// A device context: what a view draws on in OnDraw. A thin face over a Qt painter.

#include "afx/CString.h"
#include "afx/object/CObject.h"
#include "win/WinUser.h"

class CWnd;
class QPainter;

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() = default;
    explicit CDC(QPainter* pPainter) : m_pPainter(pPainter) {}

    HDC GetSafeHdc() const { return reinterpret_cast<HDC>(m_pPainter); }
    QPainter* GetPainter() const { return m_pPainter; }

    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    COLORREF SetTextColor(COLORREF crColor);

protected:
    QPainter* m_pPainter = nullptr;
    COLORREF m_textColor = 0;
};

// The context of one paint request of a window (WM_PAINT).
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

private:
    QPainter* m_pOwned = nullptr;
};

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
