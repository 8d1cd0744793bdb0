#pragma once

// Not Windows functions: the machines the launchers of this user keep, found as the command line
// finds them, for the window's Machine menu.

#include "machine/discovery/PrefixDiscovery.h"
