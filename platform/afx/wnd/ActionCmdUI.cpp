#include "afx/wnd/ActionCmdUI.h"

#include "afx/afxres.h"
#include "afx/wnd/FrameImpl.h"

#include <QAction>
#include <QMenu>

namespace afx::detail {

namespace {

const char* kOriginalText = "afxOriginalText";

} // namespace

ActionCmdUI::ActionCmdUI(QAction* action)
    : m_action(action)
{
    m_nID = CommandOf(action);
}

void ActionCmdUI::Enable(BOOL bOn)
{
    CCmdUI::Enable(bOn);
    if (m_action->isEnabled() != (bOn != FALSE))
        m_action->setEnabled(bOn != FALSE);
}

// An unchecked item shows no mark at all, as the system's menus draw it, rather than an empty box.
void ActionCmdUI::SetCheck(int nCheck)
{
    CCmdUI::SetCheck(nCheck);
    if (m_action->isChecked() != (nCheck != 0) || m_action->isCheckable() != (nCheck != 0)) {
        m_action->setCheckable(nCheck != 0);
        m_action->setChecked(nCheck != 0);
    }
}

void ActionCmdUI::SetText(const char* lpszText)
{
    const QString text = QString::fromUtf8(lpszText ? lpszText : "");
    if (m_action->text() != text)
        m_action->setText(text);
}

void ActionCmdUI::SetRecentFiles(const std::vector<CString>& displayNames)
{
    QMenu* menu = qobject_cast<QMenu*>(m_action->parent());
    if (!m_action->property(kOriginalText).isValid())
        m_action->setProperty(kOriginalText, m_action->text());
    if (!menu)
        return;

    // The entries after the first are the actions that follow it with the next ids.
    QList<QAction*> actions = menu->actions();
    qsizetype at = actions.indexOf(m_action);
    std::vector<QAction*> extra;
    for (qsizetype i = at + 1; i < actions.size(); ++i) {
        const UINT id = CommandOf(actions[i]);
        if (id <= ID_FILE_MRU_FILE1 || id > ID_FILE_MRU_LAST)
            break;
        extra.push_back(actions[i]);
    }
    const size_t wanted = displayNames.empty() ? 0 : displayNames.size() - 1;
    while (extra.size() > wanted) {
        menu->removeAction(extra.back());
        delete extra.back();
        extra.pop_back();
    }
    QAction* before = at + 1 + static_cast<qsizetype>(extra.size()) < actions.size()
        ? actions[at + 1 + static_cast<qsizetype>(extra.size())]
        : nullptr;
    while (extra.size() < wanted) {
        auto* a = new QAction(menu);
        const UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(extra.size()) + 1;
        SetCommandOf(a, id);
        a->setStatusTip(m_action->statusTip());
        menu->insertAction(before, a);
        extra.push_back(a);
    }
    if (displayNames.empty()) {
        SetText(m_action->property(kOriginalText).toString().toUtf8().constData());
        return;
    }
    SetText(displayNames[0]);
    for (size_t i = 0; i < extra.size(); ++i)
        ActionCmdUI(extra[i]).SetText(displayNames[i + 1]);
}

} // namespace afx::detail
