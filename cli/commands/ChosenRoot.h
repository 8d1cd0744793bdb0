#pragma once

// The machine a changing command works on, a Wine prefix or an offline Windows installation, and
// its operands read as that kind of machine names its entries. An operand that names nothing in
// either kind is a usage error before any machine is looked at; one that names nothing in the
// chosen machine's kind, one after.

#include "cli/CommandLine.h"

#include "machine/startup/StartupSet.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

using machine::startup::EntryName;
using machine::startup::MachineKind;
using machine::startup::StartupSet;

// How an operand is read in one kind of machine; nullopt where it names nothing there.
using OperandReader = std::function<std::optional<EntryName>(MachineKind kind, std::string_view text)>;
// The usage error of an operand that names nothing, `kind` saying where (" of a Wine prefix", or
// empty where it names nothing in either kind).
using UnnamedText = std::function<std::string(const std::string& operand, std::string_view kind)>;

// Runs `change` on the chosen machine with the operands read: Done, Failed, or UsageError, each
// with its message written.
int changeChosenRoot(const Invocation& invocation, const std::vector<std::string>& operands, const OperandReader& read,
                     const UnnamedText& unnamed,
                     const std::function<int(StartupSet& set, const std::vector<EntryName>& names)>& change);

// The usage error of an operand whose bytes are not UTF-8: no name can be had from it without a guess.
std::string notUtf8(const std::string& operand);

// The text for an ENTRY operand that names nothing.
std::string entryNamedNothing(const std::string& operand, std::string_view kind);

// Prints the one line of what a change did, or fails with its reason.
int report(const machine::startup::Result<StartupSet::Done>& done);

} // namespace cli
