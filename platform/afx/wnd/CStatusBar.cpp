#include "afx/wnd/CStatusBar.h"

#include "afx/cmd/CCmdUI.h"
#include "resdata/ResourceData.h"
#include "afx/wnd/CFrameWnd.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace afx::detail {

struct StatusPane {
    UINT id;
    QString text;   // an indicator's text, shown while its command is enabled
    QLabel* label;
};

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
        if (id == ID_SEPARATOR && i == 0) {
            bar->addWidget(label, 1);
        } else {
            // Wide enough for its text whether it shows or not, so the panes never move.
            label->setAlignment(Qt::AlignCenter);
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + 12);
            label->setFrameShape(QFrame::Panel);
            label->setFrameShadow(QFrame::Sunken);
            bar->addPermanentWidget(label);
        }
        m_impl->panes.push_back({id, text, label});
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
