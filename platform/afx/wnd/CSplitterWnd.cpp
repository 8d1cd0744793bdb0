#include "afx/wnd/CSplitterWnd.h"

#include "afx/doc/CCreateContext.h"
#include "afx/wnd/CFrameWnd.h"
#include "afx/wnd/CView.h"
#include "afx/wnd/SplitterImpl.h"

#include <QEvent>

#include <algorithm>

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

namespace afx::detail {

SplitterImpl::SplitterImpl(int rows, int cols)
    : m_rowsCount(rows)
    , m_cols(cols)
    , m_panes(static_cast<size_t>(rows * cols), nullptr)
    , m_colIdeal(static_cast<size_t>(cols), 0)
    , m_rowIdeal(static_cast<size_t>(rows), 0)
{
}

// One row is a horizontal splitter; more rows stack horizontal splitters in a vertical one.
QWidget* SplitterImpl::build(QWidget* parent)
{
    if (m_rowsCount == 1) {
        m_rows.push_back(new QSplitter(Qt::Horizontal, parent));
        m_outer = m_rows.front();
    } else {
        m_outer = new QSplitter(Qt::Vertical, parent);
        for (int r = 0; r < m_rowsCount; ++r)
            m_rows.push_back(new QSplitter(Qt::Horizontal, m_outer));
    }
    for (QSplitter* s : m_rows)
        s->setChildrenCollapsible(false);
    m_outer->setChildrenCollapsible(false);
    m_outer->installEventFilter(this);
    return m_outer;
}

void SplitterImpl::place(CWnd* pWnd, int r, int c)
{
    m_panes[static_cast<size_t>(r * m_cols + c)] = pWnd;
    int index = 0;
    for (int i = 0; i < c; ++i)
        index += pane(r, i) ? 1 : 0;
    QSplitter* s = row(r);
    s->insertWidget(index, pWnd->GetWidget());
    // Only the last column grows with the window.
    for (int i = 0, at = 0; i < m_cols; ++i) {
        if (!this->pane(r, i))
            continue;
        s->setStretchFactor(at++, i == m_cols - 1 ? 1 : 0);
    }
    if (m_rowsCount > 1)
        m_outer->setStretchFactor(r, r == m_rowsCount - 1 ? 1 : 0);
    m_sized = false;
    applySizes();
}

void SplitterImpl::forget(CWnd* pane)
{
    for (CWnd*& p : m_panes) {
        if (p == pane)
            p = nullptr;
    }
}

// The starting widths hold once the splitter has a size; the last column takes what is left.
void SplitterImpl::applySizes()
{
    if (m_sized || m_outer->width() <= 0 || m_outer->height() <= 0)
        return;
    for (QSplitter* s : m_rows) {
        QList<int> sizes;
        int used = 0;
        const int count = s->count();
        for (int i = 0; i < count; ++i) {
            if (i == count - 1) {
                sizes << std::max(0, s->width() - used - s->handleWidth() * (count - 1));
            } else {
                const int w = std::max(1, m_colIdeal[static_cast<size_t>(i)]);
                sizes << w;
                used += w;
            }
        }
        s->setSizes(sizes);
    }
    if (m_rowsCount > 1) {
        QList<int> sizes;
        int used = 0;
        for (int r = 0; r < m_rowsCount; ++r) {
            const int h = r == m_rowsCount - 1 ? std::max(0, m_outer->height() - used) : std::max(1, m_rowIdeal[static_cast<size_t>(r)]);
            sizes << h;
            used += h + m_outer->handleWidth();
        }
        m_outer->setSizes(sizes);
    }
    m_sized = true;
}

bool SplitterImpl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_outer && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && !m_sized) {
        for (QSplitter* s : m_rows)
            s->resize(s == m_outer ? m_outer->size() : QSize(m_outer->width(), s->height()));
        applySizes();
    }
    return false;
}

} // namespace afx::detail

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID)
{
    if (nRows < 1 || nCols < 1 || nRows > 16 || nCols > 16 || !pParentWnd)
        return FALSE;
    m_nRows = nRows;
    m_nCols = nCols;
    m_impl = std::make_unique<afx::detail::SplitterImpl>(nRows, nCols);
    return CreateEx(0, "AfxSplitter", nullptr, dwStyle | WS_CHILD, RECT{0, 0, 0, 0}, pParentWnd, nID);
}

QWidget* CSplitterWnd::CreateWidget(const CREATESTRUCT&, QWidget* pParentWidget)
{
    return m_impl ? m_impl->build(pParentWidget) : nullptr;
}

QWidget* CSplitterWnd::GetChildParentWidget() const
{
    return m_impl ? m_impl->row(0) : GetWidget();
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    if (!m_impl || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols || GetPane(row, col))
        return FALSE;
    CObject* pObject = pViewClass ? pViewClass->CreateObject() : nullptr;
    if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CWnd))) {
        TRACE("Error: the pane's class cannot be created.\n");
        delete pObject;
        return FALSE;
    }
    m_impl->setIdealWidth(col, sizeInit.cx);
    m_impl->setIdealHeight(row, sizeInit.cy);
    auto* pWnd = static_cast<CWnd*>(pObject);
    const DWORD style = AFX_WS_DEFAULT_VIEW & ~WS_BORDER;
    return pWnd->Create(nullptr, nullptr, style, RECT{0, 0, sizeInit.cx, sizeInit.cy}, this, IdFromRowCol(row, col),
                        pContext);
}

void CSplitterWnd::OnChildCreated(CWnd* pChild)
{
    int row = 0;
    int col = 0;
    const int id = pChild->GetDlgCtrlID() - AFX_IDW_PANE_FIRST;
    row = id / 16;
    col = id % 16;
    if (m_impl && id >= 0 && row < m_nRows && col < m_nCols)
        m_impl->place(pChild, row, col);
}

void CSplitterWnd::OnChildDestroyed(CWnd* pChild)
{
    if (m_impl)
        m_impl->forget(pChild);
}

CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    if (!m_impl || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols)
        return nullptr;
    return m_impl->pane(row, col);
}

BOOL CSplitterWnd::IsChildPane(CWnd* pWnd, int* pRow, int* pCol) const
{
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c < m_nCols; ++c) {
            if (pWnd && GetPane(r, c) == pWnd) {
                if (pRow)
                    *pRow = r;
                if (pCol)
                    *pCol = c;
                return TRUE;
            }
        }
    }
    return FALSE;
}

CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol) const
{
    CFrameWnd* pFrame = GetParentFrame();
    CWnd* pView = pFrame ? pFrame->GetActiveView() : nullptr;
    return IsChildPane(pView, pRow, pCol) ? pView : nullptr;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd)
{
    CWnd* pPane = pWnd ? pWnd : GetPane(row, col);
    if (!pPane)
        return;
    CFrameWnd* pFrame = GetParentFrame();
    if (pFrame && pPane->IsKindOf(RUNTIME_CLASS(CView)))
        pFrame->SetActiveView(static_cast<CView*>(pPane));
    else
        pPane->SetFocus();
}

BOOL CSplitterWnd::CanActivateNext(BOOL)
{
    int panes = 0;
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            panes += GetPane(r, c) ? 1 : 0;
    return panes > 1;
}

// Row by row, wrapping round: with two panes both directions reach the other one.
void CSplitterWnd::ActivateNext(BOOL bPrev)
{
    int row = 0;
    int col = 0;
    const int total = m_nRows * m_nCols;
    // Without an active pane, start just before the first pane (or after the last one).
    int index = bPrev ? 0 : total - 1;
    if (GetActivePane(&row, &col))
        index = row * m_nCols + col;
    for (int step = 0; step < total; ++step) {
        index = (index + (bPrev ? total - 1 : 1)) % total;
        if (CWnd* pPane = GetPane(index / m_nCols, index % m_nCols)) {
            SetActivePane(index / m_nCols, index % m_nCols, pPane);
            return;
        }
    }
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int)
{
    if (m_impl && col >= 0 && col < m_nCols)
        m_impl->setIdealWidth(col, cxIdeal);
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const
{
    cxCur = 0;
    cxMin = 0;
    CWnd* pPane = GetPane(0, col);
    if (pPane && pPane->GetWidget())
        cxCur = pPane->GetWidget()->width();
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int)
{
    if (m_impl && row >= 0 && row < m_nRows)
        m_impl->setIdealHeight(row, cyIdeal);
}

void CSplitterWnd::RecalcLayout()
{
    if (m_impl)
        m_impl->applySizes();
}
