#include "cli/commands/ChosenRoot.h"
#include "cli/commands/Commands.h"
#include "cli/Entry.h"
#include "cli/Journal.h"
#include "cli/Lookup.h"
#include "cli/OfflineCommands.h"
#include "cli/Prefix.h"

#include "machine/journal/RemovalJournal.h"


namespace cli {

namespace {

// Removed values and files go to the journal first, as the Windows functions keep them.
bool removeValue(Prefix& prefix, const EntryReference& entry, std::string& error)
{
    const Location& location = *entry.location;
    auto file = prefix.hive(location.hive, error);
    if (!error.empty())
        return false;
    std::u16string key(location.key);
    std::optional<std::u16string> name = findValueName(file.get(), key, entry.name);
    if (!name) {
        key = Prefix::disabledKey(location);
        name = findValueName(file.get(), key, entry.name);
    }
    if (!name) {
        error = "no entry " + std::string(location.id) + "/" + entry.name;
        return false;
    }
    return prefix.update(location.hive, [&](machine::RegistryFile& f) {
        machine::RemovalJournal::valueRemoving(prefix.hiveFile(location.hive), &f, key, *name);
        if (f.deleteValue(key, *name, machine::RegistryTime::now()))
            return true;
        error = "no entry " + std::string(location.id) + "/" + entry.name;
        return false;
    }, error);
}

bool removeFile(Prefix& prefix, const EntryReference& entry, std::string& error)
{
    const Location& location = *entry.location;
    std::optional<std::filesystem::path> file;
    if (auto folder = prefix.hostFolder(location))
        file = findFile(*folder, entry.name);
    if (!file)
        file = findFile(prefix.disabledFolder(location), entry.name);
    if (!file) {
        error = "no entry " + std::string(location.id) + "/" + entry.name;
        return false;
    }
    return removeJournalledFile(prefix, *file, error);
}

} // namespace

int runRemove(const Invocation& invocation)
{
    const std::string& text = invocation.arguments[0];
    RootChanges changes;
    if (auto entry = parseReference(text))
        changes.inWinePrefix = [entry](Prefix& prefix, std::string& error) {
            return entry->location->isFolder() ? removeFile(prefix, *entry, error) : removeValue(prefix, *entry, error);
        };
    if (auto offline = parseOfflineReference(text))
        changes.inWindows = [offline](Prefix& prefix, const OfflineRoot& root, std::string& error) {
            return offlineRemove(prefix, root, *offline, error);
        };
    return changeChosenRoot(invocation, changes, entryNamedNothing(text));
}

} // namespace cli
