#pragma once

// What the control tests share: a host window for controls, the hand that answers modal windows,
// and the resources the tests register.

#include "afx/Afx.h"

#include <QTimer>
#include <QWidget>

#include <functional>

namespace controls_test {

// Dialog template 100 of the test resources: an About box in miniature.
inline constexpr UINT IDD_SAMPLE = 100;
inline constexpr UINT IDS_PROMPT = 200;
inline constexpr int IDC_NAME = 1000;
inline constexpr char kPromptText[] = "Prompt & <b>not bold</b>";

// Runs answer once on the first visible modal widget that appears while this object lives (the
// modal window's own event loop runs the timer); with a class given, only on a widget of that class.
class ModalHand {
public:
    explicit ModalHand(std::function<void(QWidget*)> answer, const char* className = nullptr);
    ~ModalHand();
    bool answered() const { return m_answered; }

private:
    std::function<void(QWidget*)> m_answer;
    const char* m_className;
    QTimer m_timer;
    bool m_answered = false;
};

// A top-level window that child controls and views are created in.
class HostWnd : public CWnd {
public:
    HostWnd();
    ~HostWnd() override;
    // Shows the window and waits until it is active, so that focus reaches its children.
    bool ShowActive();
};

// Waits for posted events to be handled.
void Settle();

} // namespace controls_test
