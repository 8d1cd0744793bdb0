#include "afx/dialogs/DialogWindow.h"

#include "afx/afxres.h"
#include "win/WinUser.h"

#include <QKeyEvent>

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

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        m_sink(ID_HELP);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace afx::detail
