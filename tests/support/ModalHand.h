#pragma once

// A hand that answers the modal windows code under test opens, through their widgets: it types a
// name into a file dialog's name box and presses Return, cancels a dialog, presses one of a box's
// buttons, presses Escape, or does what a test asks with the window; and it records what each
// window showed.

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class QFileDialog;
class QLineEdit;
class QWidget;

namespace testing_support {

// One modal window as it showed.
struct Seen {
    // Dialog: a window neither a box nor a file dialog, answered by an Act step. Unexpected: a
    // window no step was for, or one its answer did not end; the hand closed it.
    enum Kind { FileDialog, Box, Dialog, Unexpected } kind = Unexpected;
    QString title;
    QWidget* owner = nullptr;
    // A box's text, icon and buttons (their texts in the order shown).
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    QStringList buttonTexts;
    // A file dialog's folder, its name filters, and the name its name box offered.
    QString folder;
    QStringList filters;
    QString name;
};

// How to answer the next modal window. `before` runs while the window is up, before the answer.
struct Step {
    enum Kind { Type, Cancel, Press, Escape, Act } kind;
    QString text;
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    std::function<void()> before;
    std::function<void(QWidget*)> act;
};

// Types a name into a file dialog's name box and presses Return.
Step Type(QString name, std::function<void()> before = {});
// Cancels a file dialog.
Step Cancel();
// Presses a box's button.
Step Press(QMessageBox::StandardButton button, std::function<void()> before = {});
// Presses Escape in any window, as its close box would end it.
Step Escape();
// Hands any window to `act`, which is to end it (through its widgets, as a user would).
Step Act(std::function<void(QWidget*)> act);

// Answers the modal windows that open while it lives, in the order of its steps. A window opened
// while an answer runs (a box over a file dialog) takes the next step. A window beyond the steps,
// one the next step does not fit, or one still up a second after its answer, is recorded as
// unexpected and closed, so that a wrong answer fails its test instead of hanging it.
class ModalHand {
public:
    enum class Ending {
        Stop,   // windows beyond the steps are unexpected
        Repeat, // the steps start again: for loops that open the same windows each time
    };
    // The hand looks for a window every pollMilliseconds; 0 answers as soon as the loop is idle,
    // keeping it busy, for benchmarks that time the windows. Without steps every window is
    // unexpected.
    explicit ModalHand(std::vector<Step> steps = {}, Ending ending = Ending::Stop, int pollMilliseconds = 5);
    ~ModalHand();
    ModalHand(const ModalHand&) = delete;
    ModalHand& operator=(const ModalHand&) = delete;

    const std::vector<Seen>& seen() const { return m_seen; }
    // Every step answered a window.
    bool allUsed() const { return m_next >= m_steps.size(); }
    // Every step answered a window and none came unasked.
    bool done() const;

private:
    void Poll();
    bool Answer(QWidget* modal, const Step& step);
    void Close(QWidget* modal);

    std::vector<Step> m_steps;
    Ending m_ending;
    std::size_t m_next = 0;
    std::vector<Seen> m_seen;
    QPointer<QWidget> m_answered;
    std::vector<QPointer<QWidget>> m_answering; // windows whose answer is running
    QElapsedTimer m_sinceAnswer;
    QTimer m_timer;
};

// The file name box of a file dialog (null when it shows none).
QLineEdit* NameBoxOf(QFileDialog* dialog);
// Types `name` into the name box of the file dialog `window` and presses Return, as the Type step
// does; the dialog, or null when `window` is no file dialog with a name box.
QFileDialog* TypeName(QWidget* window, const QString& name);

// Runs `run` with its modal windows answered by the steps, then the events it left; true when
// every step answered a window and none came unasked.
bool AnswerAll(std::vector<Step> steps, const std::function<void()>& run);

} // namespace testing_support
