#include "cli/Journal.h"

#include "machine/files/FileRemoval.h"
#include "machine/journal/RemovalJournal.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace cli {

void journalChange(const Prefix& prefix, const char* kind, std::vector<std::string> fields)
{
    machine::JournalRecord record;
    record.root = prefix.folder();
    record.kind = kind;
    record.fields = std::move(fields);
    machine::RemovalJournal journal;
    if (!journal.append(record))
        std::cerr << "pellomarch-cli: warning: the change is made, but the journal " << journal.file().string()
                  << " could not be written (" << std::strerror(errno) << "): undo will not know it\n";
}

bool removeJournalledFile(const Prefix& prefix, const std::filesystem::path& file, std::string& error)
{
    machine::RemovalJournal::fileRemoving(prefix.folder(), file);
    if (int failed = machine::removeFile(file)) {
        error = "cannot remove " + file.string() + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

std::string hiveFileName(Hive hive) { return hive == Hive::Machine ? "system.reg" : "user.reg"; }

std::optional<Hive> hiveOfFileName(std::string_view name)
{
    if (name == "system.reg")
        return Hive::Machine;
    if (name == "user.reg")
        return Hive::User;
    return std::nullopt;
}

} // namespace cli
