#pragma once

// Inside the library only: the update pass's view of a menu item or toolbar button.

#include "afx/CString.h"
#include "afx/cmd/CCmdUI.h"

#include <vector>

class QAction;

namespace afx::detail {

class ActionCmdUI : public CCmdUI {
public:
    explicit ActionCmdUI(QAction* action);

    void Enable(BOOL bOn = TRUE) override;
    void SetCheck(int nCheck = 1) override;
    void SetText(const char* lpszText) override;

    // For the first recent-file item: shows the entries in its place (ids following its own), or
    // its own text again when there are none.
    void SetRecentFiles(const std::vector<CString>& displayNames);

    QAction* action() const { return m_action; }

private:
    QAction* m_action;
};

} // namespace afx::detail
