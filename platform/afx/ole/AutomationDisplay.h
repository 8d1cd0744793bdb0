#pragma once

// A copy started for automation shows no window, so it needs no display: where none is set, it
// runs on the toolkit's offscreen platform instead of failing to start. Called before the toolkit
// starts, once the application has its command line.

class CWinApp;

namespace afx::ole {

void ChooseDisplayForAutomation(CWinApp& app);

} // namespace afx::ole
