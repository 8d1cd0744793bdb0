#pragma once

// Whether this process has a Windows machine to work on: its root folder could be opened or
// created. The class library's OLE start-up fails without one.

#include "win/WinTypes.h"

BOOL PellomarchMachineAvailable();
