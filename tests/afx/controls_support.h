#pragma once

// What the control tests share: a host window for controls and the resources the tests register.

#include "afx/Afx.h"

#include <QWidget>

namespace controls_test {

// Dialog template 100 of the test resources: an About box in miniature.
inline constexpr UINT IDD_SAMPLE = 100;
inline constexpr UINT IDS_PROMPT = 200;
inline constexpr int IDC_NAME = 1000;
inline constexpr char kPromptText[] = "Prompt & <b>not bold</b>";

// A top-level window that child controls and views are created in.
class HostWnd : public CWnd {
public:
    HostWnd();
    ~HostWnd() override;
    // Shows the window and waits until it is active, so that focus reaches its children.
    bool ShowActive();
};

} // namespace controls_test
