/*
 * Resolves a registry root to a source, the path of that root inside it and two flags. The sources
 * of a folder are built on the first request and stay in a static map, so later requests for the
 * same folder get the same objects. Where the root cannot be served, `out` is left as the caller
 * passed it.
 */
#include "machine/live/MachineRegistry.h"

#include "machine/hive/MachineHivesSource.h"
#include "machine/live/PrefixRegistrySource.h"
#include "machine/root/MachineRoot.h"

#include <map>
#include <memory>

namespace machine {

namespace {

// The sources of one machine folder, kept for the process: handles hold them.
struct Sources {
    std::unique_ptr<RegistrySource> machine;
    std::unique_ptr<RegistrySource> user; // null for an offline Windows
};

Sources& sourcesOf(const MachineRoot& root)
{
    static std::map<std::filesystem::path, Sources> all;
    Sources& sources = all[root.folder()];
    // `machine` marks the entry as built; `user` may stay null, so it cannot serve as the test.
    if (!sources.machine) {
        if (const auto& windows = root.windowsInstallation()) {
            sources.machine = std::make_unique<MachineHivesSource>(*windows);
        } else {
            sources.machine = std::make_unique<PrefixRegistrySource>(root.folder(), PrefixRegistrySource::Which::Machine);
            sources.user = std::make_unique<PrefixRegistrySource>(root.folder(), PrefixRegistrySource::Which::User);
        }
    }
    return sources;
}

} // namespace

RegistrySource::Outcome MachineRegistry::place(const MachineRoot& machine, Root root, Place& out)
{
    using Status = RegistrySource::Status;
    Sources& sources = sourcesOf(machine);
    const bool windows = machine.windowsInstallation().has_value();
    switch (root) {
    case Root::LocalMachine:
        out = { sources.machine.get(), u"", false, true };
        return {};
    case Root::ClassesRoot:
        // The source is the one HKEY_LOCAL_MACHINE gets, so in a prefix both roots lead to the
        // same registry, this one further down.
        out = { sources.machine.get(), windows ? u"SOFTWARE\\Classes" : u"Software\\Classes", windows, true };
        return {};
    case Root::CurrentUser:
        if (!sources.user)
            return { Status::Missing, "no user of " + machine.folder().string() + " is the current one" };
        // Done before `out` is set, so a caller gets no source whose file could not be made.
        if (!machine.ensureUserRegistry())
            return { Status::Refused, "cannot make " + machine.userRegistryFile().string() };
        out = { sources.user.get(), u"", false, false };
        return {};
    }
    return { Status::Missing, {} };
}

} // namespace machine
