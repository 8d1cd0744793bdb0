#pragma once

// disable, enable, add, remove and undo on an offline Windows installation (see OfflineRoot).
// Each change is journalled as on a Wine prefix, a hive named by its path below the root.

#include "cli/OfflineRoot.h"
#include "cli/Prefix.h"

#include "machine/journal/RemovalJournal.h"

#include <string>

namespace cli {

bool offlineSetEnabled(Prefix& prefix, const OfflineRoot& root, const OfflineReference& entry, bool enabled, std::string& error);
bool offlineAdd(Prefix& prefix, const OfflineRoot& root, const OfflineReference& place, const std::string& command,
                std::string& error);
bool offlineRemove(Prefix& prefix, const OfflineRoot& root, const OfflineReference& entry, std::string& error);

// Takes back a journalled change of a value; nullopt where the record is of another kind.
std::optional<bool> offlineTakeBackValue(const OfflineRoot& root, const machine::JournalRecord& record, std::string& what,
                                         std::string& error);
// Why a journalled change of a file on the installation cannot be taken back now; nullopt where it can.
std::optional<std::string> offlineFileRefusal(const OfflineRoot& root, const machine::JournalRecord& record);

} // namespace cli
