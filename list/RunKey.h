#pragma once

#include "win/Registry.h"

// The Run key's handle, shared by the Run-key listing and the Remove command of the list: each
// opens and closes it within one call, so the two never hold it at once.
extern HKEY g_hRunKey;
