#include "afx/wnd/CToolBar.h"

#include "afx/app/CWinApp.h"
#include "resdata/ResourceData.h"
#include "afx/wnd/ActionCmdUI.h"
#include "afx/wnd/CFrameWnd.h"
#include "afx/wnd/DibImage.h"
#include "afx/wnd/FrameImpl.h"
#include "afx/wnd/WndBridge.h"

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QToolBar>

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

namespace afx::detail {

class ToolBarImpl {
public:
    QToolBar* bar = nullptr;
    std::vector<UINT> items;       // slot order, ID_SEPARATOR for separators
    std::vector<QAction*> actions; // parallel to items; the separator's own action for separators
};

namespace {

// "prompt\ntip": the part before the line feed, or after it.
QString promptPart(UINT nID, bool tip)
{
    const afx::res::StringEntry* s = afx::res::FindString(nID);
    if (!s)
        return {};
    const QString text = QString::fromUtf8(s->text);
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (tip)
        return lf < 0 ? QString() : text.mid(lf + 1);
    return lf < 0 ? text : text.left(lf);
}

// A button has only its image: a new text from the update pass has nowhere to go.
class ToolCmdUI : public ActionCmdUI {
public:
    using ActionCmdUI::ActionCmdUI;
    void SetText(const char*) override {}
};

} // namespace
} // namespace afx::detail

CToolBar::CToolBar()
    : m_impl(std::make_unique<afx::detail::ToolBarImpl>())
{
}

CToolBar::~CToolBar()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    // The bar's own bits of the style (CBRS_) are kept apart from the window's.
    m_dwBarStyle = dwStyle & CBRS_ALL;
    return CreateEx(0, "ToolbarWindow32", nullptr, (dwStyle & ~CBRS_ALL) | WS_CHILD, RECT{0, 0, 0, 0}, pParentWnd, nID);
}

QWidget* CToolBar::CreateWidget(const CREATESTRUCT&, QWidget* pParentWidget)
{
    m_impl->bar = new QToolBar(pParentWidget);
    m_impl->bar->setObjectName(QStringLiteral("afxToolBar"));
    m_impl->bar->setMovable(false);
    m_impl->bar->setFloatable(false);
    m_impl->bar->toggleViewAction()->setVisible(false);
    return m_impl->bar;
}

BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    QToolBar* bar = m_impl->bar;
    const afx::res::ToolBar* tb = afx::res::FindToolBar(nIDResource);
    const afx::res::FileResource* bmp = afx::res::FindBitmap(nIDResource);
    if (!bar || !tb || !bmp)
        return FALSE;
    QImage strip = afx::detail::BitmapFileImage(bmp->data, bmp->size);
    if (strip.isNull() && !strip.loadFromData(bmp->data, static_cast<int>(bmp->size), "BMP"))
        return FALSE;
    const int w = static_cast<int>(tb->buttonWidth);
    const int h = static_cast<int>(tb->buttonHeight);
    bar->clear();
    m_impl->items.clear();
    m_impl->actions.clear();
    bar->setIconSize(QSize(w, h));
    int image = 0;
    for (unsigned i = 0; i < tb->count; ++i) {
        const UINT id = tb->items[i];
        m_impl->items.push_back(id);
        if (id == ID_SEPARATOR) {
            m_impl->actions.push_back(bar->addSeparator());
            continue;
        }
        // The light grey of the bitmap is the button face: let the style's own face show through.
        QPixmap pixmap = QPixmap::fromImage(strip.copy(image * w, 0, w, h));
        pixmap.setMask(pixmap.createMaskFromColor(QColor(192, 192, 192)));
        ++image;
        QAction* a = bar->addAction(QIcon(pixmap), QString());
        afx::detail::SetCommandOf(a, id);
        // A button shows only its image, so a screen reader would have nothing to say: it names
        // the button by its tip, whether or not the bar shows tips.
        if (QWidget* button = bar->widgetForAction(a)) {
            const QString tip = afx::detail::promptPart(id, true);
            button->setAccessibleName(tip.isEmpty() ? afx::detail::promptPart(id, false) : tip);
        }
        QObject::connect(a, &QAction::triggered, bar, [this, id] {
            afx::detail::QtCallbackScope scope;
            CFrameWnd* pFrame = GetDockingFrame();
            if (!pFrame)
                return;
            if (pFrame->IsInHelpMode()) {
                pFrame->ExitHelpMode();
                if (CWinApp* pApp = AfxGetApp())
                    pApp->WinHelp(0x00010000 + id, 0x0001);
                return;
            }
            pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        });
        m_impl->actions.push_back(a);
    }
    SetBarStyle(m_dwBarStyle);
    return TRUE;
}

// Tooltips need CBRS_TOOLTIPS, status-bar prompts CBRS_FLYBY.
void CToolBar::SetBarStyle(DWORD dwStyle)
{
    CControlBar::SetBarStyle(dwStyle);
    for (size_t i = 0; i < m_impl->items.size(); ++i) {
        const UINT id = m_impl->items[i];
        if (id == ID_SEPARATOR)
            continue;
        QAction* a = m_impl->actions[i];
        a->setToolTip((dwStyle & CBRS_TOOLTIPS) ? afx::detail::promptPart(id, true) : QString());
        a->setStatusTip((dwStyle & CBRS_FLYBY) ? afx::detail::promptPart(id, false) : QString());
    }
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    for (size_t i = 0; i < m_impl->items.size(); ++i) {
        if (m_impl->items[i] == ID_SEPARATOR)
            continue;
        afx::detail::ToolCmdUI ui(m_impl->actions[i]);
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_pOther = this;
        ui.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

int CToolBar::GetCount() const
{
    return static_cast<int>(m_impl->items.size());
}

UINT CToolBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_impl->items[static_cast<size_t>(nIndex)] : ID_SEPARATOR;
}

BOOL CToolBar::IsButtonEnabled(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount() || m_impl->items[static_cast<size_t>(nIndex)] == ID_SEPARATOR)
        return FALSE;
    return m_impl->actions[static_cast<size_t>(nIndex)]->isEnabled();
}
