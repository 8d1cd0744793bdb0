#include "ModalHand.h"

#include "EventPump.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

namespace testing_support {

namespace {

// How long a window may stay up after its answer before the hand takes it for stuck.
constexpr qint64 kStuckMilliseconds = 1000;

Seen SeenOf(QWidget* modal)
{
    Seen seen;
    seen.title = modal->windowTitle();
    seen.owner = modal->parentWidget();
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        seen.kind = Seen::FileDialog;
        seen.folder = dialog->directory().absolutePath();
        seen.filters = dialog->nameFilters();
        if (QLineEdit* name = NameBoxOf(dialog))
            seen.name = name->text();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.kind = Seen::Box;
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        for (QAbstractButton* button : box->buttons())
            seen.buttonTexts << button->text();
    } else {
        seen.kind = Seen::Dialog;
    }
    return seen;
}

} // namespace

Step Type(QString name, std::function<void()> before)
{
    return {Step::Type, std::move(name), QMessageBox::NoButton, std::move(before), {}};
}

Step Cancel()
{
    return {Step::Cancel, {}, QMessageBox::NoButton, {}, {}};
}

Step Press(QMessageBox::StandardButton button, std::function<void()> before)
{
    return {Step::Press, {}, button, std::move(before), {}};
}

Step Escape()
{
    return {Step::Escape, {}, QMessageBox::NoButton, {}, {}};
}

Step Act(std::function<void(QWidget*)> act)
{
    return {Step::Act, {}, QMessageBox::NoButton, {}, std::move(act)};
}

ModalHand::ModalHand(std::vector<Step> steps, Ending ending, int pollMilliseconds)
    : m_steps(std::move(steps))
    , m_ending(ending)
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(pollMilliseconds);
}

ModalHand::~ModalHand() = default;

bool ModalHand::done() const
{
    return allUsed() && std::none_of(m_seen.begin(), m_seen.end(), [](const Seen& s) { return s.kind == Seen::Unexpected; });
}

void ModalHand::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // A window whose answer still runs: the answer's own event loop turns this timer.
    if (std::find(m_answering.begin(), m_answering.end(), modal) != m_answering.end())
        return;
    if (modal == m_answered) {
        if (m_sinceAnswer.elapsed() > kStuckMilliseconds) {
            m_seen.push_back(SeenOf(modal));
            m_seen.back().kind = Seen::Unexpected;
            Close(modal);
        }
        return;
    }
    m_answered = modal;
    m_seen.push_back(SeenOf(modal));
    const std::size_t record = m_seen.size() - 1;
    const bool stepsLeft = m_next < m_steps.size() || (m_ending == Ending::Repeat && !m_steps.empty());
    // A window of the program's own takes only a step meant for any window; the step then stays.
    if (!stepsLeft || (m_seen[record].kind == Seen::Dialog && m_steps[m_next % m_steps.size()].kind != Step::Act)) {
        m_seen[record].kind = Seen::Unexpected;
        Close(modal);
        return;
    }
    // The answer runs from a timer of its own: Qt fires no timer again while its handler runs,
    // and a window the answer opens needs this one to be answered.
    m_answering.emplace_back(modal);
    QTimer::singleShot(0, &m_timer, [this, window = QPointer<QWidget>(modal), step = m_steps[m_next++ % m_steps.size()], record] {
        if (window && window->isVisible() && !Answer(window, step)) {
            m_seen[record].kind = Seen::Unexpected;
            Close(window);
        }
        std::erase_if(m_answering, [&window](const QPointer<QWidget>& w) { return !w || w == window; });
        m_sinceAnswer.restart();
    });
}

bool ModalHand::Answer(QWidget* modal, const Step& step)
{
    if (step.before)
        step.before();
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    auto* box = qobject_cast<QMessageBox*>(modal);
    switch (step.kind) {
    case Step::Escape:
        QTest::keyClick(modal, Qt::Key_Escape);
        return true;
    case Step::Act:
        step.act(modal);
        return true;
    case Step::Type:
        return TypeName(modal, step.text) != nullptr;
    case Step::Cancel:
        if (dialog)
            dialog->reject();
        return dialog != nullptr;
    case Step::Press:
        if (QAbstractButton* button = box ? box->button(step.button) : nullptr) {
            button->click();
            return true;
        }
        return false;
    }
    return false;
}

void ModalHand::Close(QWidget* modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

QLineEdit* NameBoxOf(QFileDialog* dialog)
{
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (edit->isVisible())
            return edit;
    return nullptr;
}

QFileDialog* TypeName(QWidget* window, const QString& name)
{
    auto* dialog = qobject_cast<QFileDialog*>(window);
    QLineEdit* edit = dialog ? NameBoxOf(dialog) : nullptr;
    if (!edit)
        return nullptr;
    edit->setFocus();
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
    return dialog;
}

bool AnswerAll(std::vector<Step> steps, const std::function<void()>& run)
{
    ModalHand hand(std::move(steps));
    run();
    pumpEvents();
    return hand.done();
}

} // namespace testing_support
