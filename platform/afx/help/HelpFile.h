#pragma once

// Inside the library only: where the program's help file is.

#include <string>

namespace afx::detail {

// The help file of the program at modulePath (a Windows path): beside it, with the extension
// .HLP, as in the build tree; or, installed, under share\<name>\ beside the program's bin folder.
// The first when neither exists, so that the failure names the usual place.
std::string HelpFileOf(const std::string& modulePath);

} // namespace afx::detail
