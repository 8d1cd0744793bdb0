#include "afx/wnd/CStatusBar.h"

#include "afx/cmd/CCmdUI.h"
#include "resdata/ResourceData.h"
#include "afx/wnd/CFrameWnd.h"

#include <QFontMetrics>

#include <algorithm>
#include <QLabel>
#include <QStatusBar>

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace afx::detail {

struct StatusPane {
    UINT id;
    QString text;   // an indicator's text, shown while its command is enabled
    QLabel* label;
    UINT style = SBPS_NORMAL;
};

// The room around a pane's text, inside its border.
constexpr int PaneMargin = 12;

class StatusBarImpl {
public:
    QStatusBar* bar = nullptr;
    std::vector<StatusPane> panes;
};

namespace {

class StatusCmdUI : public CCmdUI {
public:
    explicit StatusCmdUI(StatusPane& pane) : m_pane(pane) {}

    void Enable(BOOL bOn) override
    {
        CCmdUI::Enable(bOn);
        const QString text = bOn ? m_pane.text : QString();
        if (m_pane.label->text() != text)
            m_pane.label->setText(text);
    }
    void SetCheck(int) override {}
    void SetText(const char* lpszText) override
    {
        m_pane.text = QString::fromUtf8(lpszText ? lpszText : "");
        m_pane.label->setText(m_pane.text);
    }

private:
    StatusPane& m_pane;
};

} // namespace
} // namespace afx::detail

CStatusBar::CStatusBar()
    : m_impl(std::make_unique<afx::detail::StatusBarImpl>())
{
}

CStatusBar::~CStatusBar()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    m_dwBarStyle = dwStyle & CBRS_ALL;
    return CreateEx(0, "msctls_statusbar32", nullptr, (dwStyle & ~CBRS_ALL) | WS_CHILD, RECT{0, 0, 0, 0},
                    pParentWnd, nID);
}

QWidget* CStatusBar::CreateWidget(const CREATESTRUCT&, QWidget* pParentWidget)
{
    m_impl->bar = new QStatusBar(pParentWidget);
    m_impl->bar->setSizeGripEnabled(true);
    return m_impl->bar;
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    QStatusBar* bar = m_impl->bar;
    if (!bar || (nIDCount > 0 && !lpIDArray) || nIDCount < 0)
        return FALSE;
    for (auto& pane : m_impl->panes)
        delete pane.label;
    m_impl->panes.clear();
    for (int i = 0; i < nIDCount; ++i) {
        const UINT id = lpIDArray[i];
        QString text;
        if (id != ID_SEPARATOR) {
            const afx::res::StringEntry* s = afx::res::FindString(id);
            if (!s)
                return FALSE;
            text = QString::fromUtf8(s->text);
        }
        auto* label = new QLabel(bar);
        UINT style = SBPS_NORMAL;
        if (id == ID_SEPARATOR && i == 0) {
            style = SBPS_STRETCH | SBPS_NOBORDERS;
            bar->addWidget(label, 1);
        } else {
            // Wide enough for its text whether it shows or not, so the panes never move.
            label->setAlignment(Qt::AlignCenter);
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + afx::detail::PaneMargin);
            label->setFrameShape(QFrame::Panel);
            label->setFrameShadow(QFrame::Sunken);
            bar->addPermanentWidget(label);
        }
        m_impl->panes.push_back({id, text, label, style});
    }
    return TRUE;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL)
{
    for (size_t i = 0; i < m_impl->panes.size(); ++i) {
        auto& pane = m_impl->panes[i];
        if (pane.id == ID_SEPARATOR)
            continue;
        afx::detail::StatusCmdUI ui(pane);
        ui.m_nID = pane.id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_pOther = this;
        ui.DoUpdate(pTarget, FALSE);
    }
}

int CStatusBar::GetCount() const
{
    return static_cast<int>(m_impl->panes.size());
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_impl->panes[static_cast<size_t>(nIndex)].id : ID_SEPARATOR;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    // An indicator's new text is also the one it shows again whenever its command is enabled.
    auto& pane = m_impl->panes[static_cast<size_t>(nIndex)];
    const QString text = QString::fromUtf8(lpszNewText ? lpszNewText : "");
    if (pane.id != ID_SEPARATOR)
        pane.text = text;
    pane.label->setText(text);
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CString();
    return CString(m_impl->panes[static_cast<size_t>(nIndex)].label->text().toUtf8().toStdString());
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    auto& pane = m_impl->panes[static_cast<size_t>(nIndex)];
    pane.id = nID;
    QLabel* label = pane.label;
    label->setFrameShape((nStyle & SBPS_NOBORDERS) ? QFrame::NoFrame : QFrame::Panel);
    label->setFrameShadow((nStyle & SBPS_POPOUT) ? QFrame::Raised : QFrame::Sunken);
    const int width = std::max(cxWidth, 0) + afx::detail::PaneMargin;
    if (nStyle & SBPS_STRETCH) {
        label->setMinimumWidth(width);
        label->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        label->setFixedWidth(width);
    }
    // The stretch is the bar's to give: the pane goes back in at its place with its new share.
    if (nIndex > 0 && (nStyle & SBPS_STRETCH) != (pane.style & SBPS_STRETCH)) {
        m_impl->bar->removeWidget(label);
        m_impl->bar->insertPermanentWidget(nIndex - 1, label, (nStyle & SBPS_STRETCH) ? 1 : 0);
        label->show();
    }
    pane.style = nStyle;
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    const auto& pane = m_impl->panes[static_cast<size_t>(nIndex)];
    nID = pane.id;
    nStyle = pane.style;
    cxWidth = std::max(pane.label->minimumWidth() - afx::detail::PaneMargin, 0);
}
