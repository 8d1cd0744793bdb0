#pragma once

// Inside the library only: Qt's keys as the system's virtual keys, for accelerator tables.

#include "win/WinTypes.h"

class QKeyEvent;

namespace afx::detail {

struct KeyStroke {
    UINT vk = 0;     // 0 when the key has no virtual-key code
    bool shift = false;
    bool control = false;
    bool alt = false;
};

KeyStroke KeyStrokeOf(const QKeyEvent* event);

} // namespace afx::detail
