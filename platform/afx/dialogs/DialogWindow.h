#pragma once

// The Qt window of a modal dialog. Escape and the close box become the IDCANCEL command of the
// dialog's message map, as the system's dialog manager turns them into it; F1 that no control
// takes becomes ID_HELP.

#include <QDialog>

#include <functional>

namespace afx::detail {

class DialogWindow : public QDialog {
public:
    using CommandSink = std::function<void(int id)>;

    DialogWindow(QWidget* owner, CommandSink sink);

    void reject() override;
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CommandSink m_sink;
};

} // namespace afx::detail
