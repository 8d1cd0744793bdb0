#pragma once

// Not Windows functions: the startup set of the machine these functions work on, for the window's
// categories beyond the first three, so that the window lists and changes what the command line
// does through the same model and never keeps a copy of its rules.

#include "machine/startup/Entry.h"
#include "machine/startup/StartupSet.h"
