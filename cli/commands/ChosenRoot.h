#pragma once

// The root a changing command works on is a Wine prefix or an offline Windows installation, and
// its operand may name something in only one of them; the commands say what to do in each.

#include "cli/CommandLine.h"
#include "cli/OfflineRoot.h"
#include "cli/Prefix.h"

#include <functional>
#include <string>
#include <string_view>

namespace cli {

// A change in each kind of root; empty where the operand names nothing there. Each returns false
// with its reason in `error`.
struct RootChanges {
    std::function<bool(Prefix& prefix, std::string& error)> inWinePrefix;
    std::function<bool(Prefix& prefix, const OfflineRoot& root, std::string& error)> inWindows;
};

// Runs the change fitting the root the invocation chooses: Done, Failed, or a usage error whose
// text `unnamed` gives for the kind of root ("" where the operand names nothing in either).
int changeChosenRoot(const Invocation& invocation, const RootChanges& changes,
                     const std::function<std::string(std::string_view kind)>& unnamed);

// That text for an ENTRY operand `text`.
std::function<std::string(std::string_view kind)> entryNamedNothing(const std::string& text);

} // namespace cli
