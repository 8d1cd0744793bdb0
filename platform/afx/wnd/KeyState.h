#pragma once

#include "win/WinTypes.h"

// The state of a key: the high bit while it is down, the low bit while a lock key is on. Lock
// keys follow the display's keyboard indicators where the window system reports them.
short GetKeyState(int nVirtKey);
