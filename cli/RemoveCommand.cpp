#include "Commands.h"
#include "Entry.h"
#include "Lookup.h"
#include "OfflineCommands.h"
#include "Prefix.h"

#include "machine/FileRemoval.h"
#include "machine/RemovalJournal.h"

#include <cstring>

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
    machine::RemovalJournal::fileRemoving(prefix.folder(), *file);
    if (int failed = machine::removeFile(*file)) {
        error = "cannot remove " + file->string() + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

} // namespace

int runRemove(const Invocation& invocation)
{
    const std::string& text = invocation.arguments[0];
    std::optional<EntryReference> entry = parseReference(text);
    std::optional<OfflineReference> offline = parseOfflineReference(text);
    if (!entry && !offline)
        return usageFailure("'" + text + "' is no LOCATION/NAME (see pellomarch-cli list)");
    std::string error;
    auto folder = chosenPrefix(invocation, error);
    if (!folder)
        return fail(error);
    Prefix prefix(*folder);
    if (const auto& windows = prefix.root().windowsInstallation()) {
        if (!offline)
            return usageFailure("'" + text + "' is no LOCATION/NAME of a Windows installation (see pellomarch-cli list)");
        return offlineRemove(prefix, OfflineRoot(*windows), *offline, error) ? Done : fail(error);
    }
    if (!entry)
        return usageFailure("'" + text + "' is no LOCATION/NAME of a Wine prefix (see pellomarch-cli list)");
    bool removed = entry->location->isFolder() ? removeFile(prefix, *entry, error) : removeValue(prefix, *entry, error);
    return removed ? Done : fail(error);
}

} // namespace cli
