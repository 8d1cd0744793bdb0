#pragma once

// A value moved through a running Wine server (disable, enable, their undo) is copied and then
// deleted, in one request but not at once: a Wine process that ends between the two (killed, or
// its server killed) leaves the value in both keys with the same bytes. The journal says which
// way that change went: where its record stands, the move is finished and the value leaves the
// key it left; where the record was marked taken back (the command saw the change fail), the copy
// goes. A value in both keys with other bytes, or that no record moved, is the user's and stays.

#include "machine/startup/OpenedMachine.h"

namespace machine::startup {

// Settles every half-done move of a Wine prefix's registry files, before a change that would find
// such a value twice; what cannot be read or written is left for the change itself to report.
void settleHalfDoneMoves(OpenedMachine& machine);

} // namespace machine::startup
