// Every entry of a machine, enabled and disabled, with when it runs and the program it starts.

#include "machine/startup/Operations.h"

#include "machine/files/HostFile.h"
#include "machine/links/ShellLinkFile.h"
#include "machine/paths/Environment.h"
#include "machine/paths/ExistingFiles.h"
#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsName.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/startup/CommandTarget.h"
#include "machine/startup/RegistryData.h"
#include "machine/startup/StartupLink.h"

#include <algorithm>
#include <system_error>

namespace machine::startup {

namespace {

// 1 MiB, the limit given to readHostFile for a link's bytes.
constexpr std::size_t MaxLinkFile = 1u << 20;

// The name must be longer than the ending, so "a.lnk" is a link and a file called just ".lnk" is
// listed as a plain file.
bool isLink(const std::string& name) { return name.size() > 4 && sameWindowsName(name.substr(name.size() - 4), ".lnk"); }

// Turns registry values and folder files into entries for one listing. The search folders and
// m_files are set up once and shared by its entries, so one Lister serves the whole listing.
class Lister {
public:
    explicit Lister(OpenedMachine& machine)
        : m_machine(machine)
        , m_windir(machine.windowsDirectory())
        , m_files(machine.root())
    {
        // A bare program name is looked for in system32, then the Windows folder, then the
        // machine's search path.
        m_search = { m_windir + "\\system32", m_windir };
        for (std::string& folder : searchFolders(machine.searchPath(), m_windir))
            m_search.push_back(std::move(folder));
    }

    void values(const Place& place, const std::string& profile, bool enabled, const std::vector<RegistryValue>& values,
                std::vector<Entry>& out)
    {
        // 0 means that no type besides REG_SZ starts. REG_NONE is 0 too, so without the test of
        // `also` itself below, such a value would pass as startable.
        const std::uint32_t also = m_machine.alsoStartable();
        for (const RegistryValue& value : values) {
            Entry entry = start(place, profile, enabled);
            entry.name = nameOf(value);
            entry.command = commandOf(value);
            entry.type = typeName(value.type);
            if (!(enabled && (value.type == REG_SZ || (also && value.type == also))))
                entry.runs = Runs::Never;
            // Variables are expanded only to find the target; entry.command keeps the text as
            // stored.
            setTarget(entry, value.type == REG_EXPAND_SZ ? expandEnvironment(entry.command, m_windir) : entry.command);
            out.push_back(std::move(entry));
        }
    }

    // `windowsFolder` empty: the folder is one of ours, off the machine's drives.
    void files(const Place& place, const std::string& profile, const std::filesystem::path& host, const std::string& windowsFolder,
               bool enabled, std::vector<Entry>& out)
    {
        // A folder that does not exist sets the error and gives an end iterator, so it adds no
        // entries instead of throwing.
        std::error_code error;
        std::vector<Entry> found;
        for (const auto& item : std::filesystem::directory_iterator(host, error)) {
            if (item.is_directory(error))
                continue;
            Entry entry = start(place, profile, enabled);
            entry.name = hostNameToWindows(item.path().filename().string());
            if (isLink(entry.name))
                link(entry, item.path());
            else {
                entry.type = "file";
                entry.command = windowsFolder.empty() ? item.path().string() : windowsFolder + "\\" + entry.name;
                entry.target = entry.command;
                // The file was just met in the folder, so it is not looked up again.
                entry.targetExists = true;
            }
            found.push_back(std::move(entry));
        }
        // Directory order is unspecified, so the names are sorted, by char value: "Zed" comes
        // before "alpha". Sorting apart from `out` leaves the entries of earlier places where they
        // are.
        std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        std::move(found.begin(), found.end(), std::back_inserter(out));
    }

private:
    Entry start(const Place& place, const std::string& profile, bool enabled) const
    {
        Entry entry;
        entry.place = &place;
        entry.profile = profile;
        entry.enabled = enabled;
        entry.runs = enabled ? place.runs : Runs::Never;
        return entry;
    }

    // Many values name the same programs, in few folders: each folder is read once.
    void setTarget(Entry& entry, const std::string& command)
    {
        CommandTarget target = findTarget(command, m_search, [this](std::string_view path) { return m_files.isFile(path); });
        entry.target = std::move(target.path);
        entry.targetExists = target.exists;
    }

    void link(Entry& entry, const std::filesystem::path& file)
    {
        entry.type = "lnk";
        auto bytes = readHostFile(file, MaxLinkFile);
        auto link = bytes ? decodeShellLink(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size())) : std::nullopt;
        // A link that cannot be read or decoded stays listed as "lnk", without command or target.
        if (!link)
            return;
        entry.command = linkCommand(link->targetPath, link->arguments);
        entry.target = link->targetPath;
        entry.targetExists = m_files.isFile(link->targetPath);
    }

    OpenedMachine& m_machine;
    std::string m_windir;
    std::vector<std::string> m_search;
    ExistingFiles m_files;
};

// Null where the owner has no file of that scope; callers then skip the place.
const MachineFile* fileOfScope(const Owner& owner, Scope scope)
{
    for (const MachineFile* file : owner.files)
        if (file->scope == scope)
            return file;
    return nullptr;
}

} // namespace

std::vector<EntryName> placesOf(OpenedMachine& machine)
{
    std::vector<EntryName> out;
    for (const Owner& owner : machine.owners())
        for (const Place& place : places(machine.kind()))
            if (fileOfScope(owner, place.scope))
                out.push_back(EntryName { &place, owner.profile, {} });
    return out;
}

// Reads the files first, then walks owners and places in their order, the enabled entries of each
// place before its disabled ones. A profile hive that cannot be read becomes a problem and the
// rest is listed; a prefix file that cannot be read fails the whole listing.
Result<StartupSet::Listing> listEntries(OpenedMachine& machine, const EntryName* only)
{
    StartupSet::Listing listing;
    std::vector<Owner> owners = machine.owners();
    // One place is read alone: its owner's file of its scope, and no other.
    if (only) {
        // A profile that no owner has leaves nothing to read, which gives a listing without
        // entries, not a failure.
        std::erase_if(owners, [&](const Owner& owner) { return owner.profile != only->profile; });
        for (Owner& owner : owners)
            std::erase_if(owner.files, [&](const MachineFile* file) { return file->scope != only->place->scope; });
    }
    // A prefix's files are one registry; an installation's profiles each a registry of its own.
    const bool eachOnItsOwn = machine.kind() == MachineKind::WindowsInstallation;
    std::vector<std::pair<const MachineFile*, std::shared_ptr<const RegistryKeys>>> read;
    for (const Owner& owner : owners)
        for (MachineFile* file : owner.files) {
            Result<std::shared_ptr<const RegistryKeys>> keys = machine.read(*file);
            if (keys)
                read.emplace_back(file, *keys);
            else if (!eachOnItsOwn)
                return Failure{ keys.error() };
            else
                listing.problems.push_back((owner.profile.empty() ? "" : "profile " + owner.profile + ": ") + keys.error());
        }
    Lister lister(machine);
    for (const Owner& owner : owners)
        for (const Place& place : places(machine.kind())) {
            const MachineFile* file = fileOfScope(owner, place.scope);
            // Places are compared by address, so only->place must point into the table that
            // places() returns; a copy of a Place would match nothing.
            if (!file || (only && &place != only->place))
                continue;
            const EntryName name { &place, owner.profile, {} };
            if (place.isFolder()) {
                // Without `make`, listing creates no folder. Where the folder cannot be had, its
                // disabled files are still listed below.
                if (Result<MachineFolder> folder = machine.folderOf(name, false))
                    lister.files(place, owner.profile, folder->host, folder->windowsPath, true, listing.entries);
                lister.files(place, owner.profile, machine.disabledFolder(name), "", false, listing.entries);
                continue;
            }
            // A file whose read failed is not in here, so its registry places list nothing; the
            // problem was recorded above.
            for (const auto& [which, keys] : read)
                if (which == file) {
                    lister.values(place, owner.profile, true, keys->values(file->keyOf(place)), listing.entries);
                    lister.values(place, owner.profile, false, keys->values(file->disabledKeyOf(place)), listing.entries);
                }
        }
    // What could not be reached is said, since it is not listed.
    for (const Owner& owner : owners)
        for (const MachineFile* file : owner.files)
            if (std::optional<std::string> damage = machine.damageOf(*file))
                listing.problems.push_back((owner.profile.empty() ? "" : "profile " + owner.profile + ": ") + *damage);
    // Taken after the reads, since those are what add notes.
    listing.notes = machine.notes();
    return listing;
}

} // namespace machine::startup
