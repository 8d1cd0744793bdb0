#pragma once

// The commands; each returns its exit code and writes its reason for failing to standard error.

#include "cli/CommandLine.h"

#include <filesystem>
#include <optional>
#include <string>

namespace cli {

int runList(const Invocation& invocation);
int runSetEnabled(const Invocation& invocation, bool enabled);
int runAdd(const Invocation& invocation);
int runRemove(const Invocation& invocation);
int runUndo(const Invocation& invocation);
int runPrefixes(const Invocation& invocation);

// What a command works on: --prefix, which must name a Wine prefix or a Windows installation, else
// the root the window manages.
std::optional<std::filesystem::path> chosenPrefix(const Invocation& invocation, std::string& error);
// Writes "pellomarch-cli: <reason>" to standard error; returns Failed.
int fail(const std::string& reason);
// The same for an operand that names nothing; returns UsageError.
int usageFailure(const std::string& reason);

} // namespace cli
