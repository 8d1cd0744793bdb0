#pragma once

// A hand that answers the modal windows of the Add and Remove commands through their widgets:
// it types a name into the file dialog's name field and presses Return, cancels the dialog, or
// presses one of a box's buttons, and records what each window showed.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace testing_support {

// One modal window as the command showed it.
struct Seen {
    enum Kind { FileDialog, Box, Unexpected } kind = Unexpected;
    QString title;
    QString text;   // a box's text
    QString folder; // the folder a file dialog opened in
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

inline Seen SeenUnexpected(const QWidget* w)
{
    Seen seen;
    seen.title = w->windowTitle();
    return seen;
}

// How to answer the next modal window: type a name into a file dialog and press Return, cancel
// it, or press one of a box's buttons. `before` runs while the window is up, before the answer.
struct Step {
    enum Kind { Type, Cancel, Press, Escape } kind;
    QString text;
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    std::function<void()> before;
};

inline Step Type(QString text) { return {Step::Type, std::move(text), QMessageBox::NoButton, {}}; }
inline Step Cancel() { return {Step::Cancel, {}, QMessageBox::NoButton, {}}; }
// Escape closes a dialog or a box as its close box would.
inline Step Escape() { return {Step::Escape, {}, QMessageBox::NoButton, {}}; }
inline Step Press(QMessageBox::StandardButton button, std::function<void()> before = {})
{
    return {Step::Press, {}, button, std::move(before)};
}

// Answers the modal windows that open while it lives, in the order of its steps, through their
// widgets. A window beyond the steps, or one that an answer did not end, is recorded as
// unexpected and closed, so that a wrong command fails its test instead of hanging it.
class ModalHand {
public:
    explicit ModalHand(std::vector<Step> steps)
        : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }

    const std::vector<Seen>& seen() const { return m_seen; }
    bool allUsed() const { return m_next == m_steps.size(); }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (modal == m_answered) {
            if (++m_stuckPolls > 200) {
                m_seen.push_back(SeenUnexpected(modal));
                static_cast<QDialog*>(modal)->reject();
            }
            return;
        }
        m_answered = modal;
        m_stuckPolls = 0;
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!dialog && !box) {
            m_seen.push_back(SeenUnexpected(modal));
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        Seen seen = SeenUnexpected(modal);
        if (dialog) {
            seen.kind = Seen::FileDialog;
            seen.folder = dialog->directory().absolutePath();
        } else {
            seen.kind = Seen::Box;
            seen.text = box->text();
            seen.buttons = box->standardButtons();
            seen.icon = box->icon();
        }
        m_seen.push_back(seen);

        if (m_next == m_steps.size()) {
            m_seen.back().kind = Seen::Unexpected;
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        const Step& step = m_steps[m_next++];
        if (step.before)
            step.before();
        if (step.kind == Step::Escape) {
            QTest::keyClick(modal, Qt::Key_Escape);
        } else if (dialog && step.kind == Step::Type) {
            QLineEdit* name = nullptr;
            for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
                if (edit->isVisible() && !name)
                    name = edit;
            if (!name) {
                m_seen.back().kind = Seen::Unexpected;
                dialog->reject();
                return;
            }
            name->setText(step.text);
            QTest::keyClick(name, Qt::Key_Return);
        } else if (dialog) {
            dialog->reject();
        } else if (step.kind == Step::Press && box->button(step.button)) {
            box->button(step.button)->click();
        } else {
            m_seen.back().kind = Seen::Unexpected;
            box->reject();
        }
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    std::vector<Seen> m_seen;
    QPointer<QWidget> m_answered;
    int m_stuckPolls = 0;
    QTimer m_timer;
};

} // namespace testing_support
