#include "afx/dialogs/DialogWindow.h"

#include "win/WinUser.h"

namespace afx::detail {

DialogWindow::DialogWindow(QWidget* owner, CommandSink sink)
    : QDialog(owner)
    , m_sink(std::move(sink))
{
}

void DialogWindow::reject()
{
    m_sink(IDCANCEL);
}

void DialogWindow::accept()
{
    m_sink(IDOK);
}

} // namespace afx::detail
