#pragma once

// The operations of StartupSet, each in its own file, on an opened machine.

#include "machine/startup/OpenedMachine.h"
#include "machine/startup/StartupSet.h"

namespace machine::startup {

// Of every place, or of `only` (a place, with its profile) where given.
Result<StartupSet::Listing> listEntries(OpenedMachine& machine, const EntryName* only = nullptr);
std::vector<EntryName> placesOf(OpenedMachine& machine);
Result<StartupSet::Done> addEntry(OpenedMachine& machine, const EntryName& entry, const std::string& command);
Result<StartupSet::Done> removeEntries(OpenedMachine& machine, const std::vector<EntryName>& entries);
Result<StartupSet::Done> setEntriesEnabled(OpenedMachine& machine, const std::vector<EntryName>& entries, bool enabled);
Result<std::vector<std::string>> undoLastChange(OpenedMachine& machine);
std::optional<StartupSet::LastChange> describeLastChange(OpenedMachine& machine);

// That `entry` names nothing, and what the reads of `file` found damaged on the way, if anything.
std::string noEntry(const OpenedMachine& machine, const EntryName& entry, const MachineFile* file = nullptr);

// A failure after part of a change was made: the reason, and what was done all the same.
Failure partlyDone(const StartupSet::Done& done, const std::string& reason);

// What a source's outcome means for an operation: the reason the change gave where it declined.
Status statusOf(const RegistrySource::Outcome& outcome, const std::string& declined);

} // namespace machine::startup
