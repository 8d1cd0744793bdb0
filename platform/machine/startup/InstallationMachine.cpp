#include "machine/startup/InstallationMachine.h"

#include "machine/hive/HiveRegistrySource.h"
#include "machine/hive/HiveStore.h"
#include "machine/hive/HiveWriteCheck.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/paths/PathMapping.h"
#include "machine/paths/WindowsName.h"
#include "machine/registry/KnownKeys.h"
#include "machine/registry/RegistryText.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/startup/FolderMaking.h"
#include "machine/startup/RegistryData.h"

#include <cctype>
#include <sys/statvfs.h>

namespace machine::startup {

namespace {

// Where a folder place lies: below the root, or below the profile's folder.
constexpr std::string_view CommonStartUp = "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp";
constexpr std::string_view ProfileStartUp = "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp";

bool sameAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The root's path as one folder name: every byte but letters, digits, '.', '-' and '_' as %XX.
std::string escapedPath(const std::filesystem::path& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::unique_ptr<RegistrySource> hiveSource(const std::filesystem::path& hive, const WindowsInstallation& windows)
{
    return std::make_unique<HiveRegistrySource>(hive, windows.hibernationFile());
}

} // namespace

InstallationMachine::InstallationMachine(MachineRoot root)
    : OpenedMachine(std::move(root))
    , m_profiles(windows().userProfiles())
{
    // The reasons go into the operations' results.
    HiveStore::sayRefusals(false);
    m_software.journalName = windows().softwareHive().lexically_relative(windows().root()).generic_string();
    m_software.scope = Scope::Machine;
    m_software.rootIsSoftware = true;
    m_software.hive = true;
    m_software.source = hiveSource(windows().softwareHive(), windows());
}

MachineFile& InstallationMachine::profileFile(const UserProfile& profile)
{
    for (MachineFile& file : m_profileFiles)
        if (file.profile == profile.name)
            return file;
    MachineFile& file = m_profileFiles.emplace_back();
    file.journalName = profile.hive.lexically_relative(windows().root()).generic_string();
    file.scope = Scope::User;
    file.profile = profile.name;
    file.hive = true;
    file.source = hiveSource(profile.hive, windows());
    return file;
}

std::vector<Owner> InstallationMachine::owners()
{
    std::vector<Owner> out { Owner{ {}, { &m_software } } };
    for (const UserProfile& profile : m_profiles)
        out.push_back(Owner{ profile.name, { &profileFile(profile) } });
    return out;
}

Result<MachineFile*> InstallationMachine::fileOf(const EntryName& place)
{
    const std::string id(place.place->id);
    if (place.place->scope == Scope::Machine) {
        if (!place.profile.empty())
            return Failure{ id + " is a place of the machine, not of a profile (no @" + place.profile + ")" };
        return &m_software;
    }
    if (place.profile.empty())
        return Failure{ id + " is a place of each user profile: name one, as in " + id + "@PROFILE" };
    for (bool exact : { true, false })
        for (const UserProfile& profile : m_profiles)
            if (exact ? profile.name == place.profile : sameAscii(profile.name, place.profile))
                return &profileFile(profile);
    return Failure{ windows().root().string() + " has no user profile " + place.profile + " with an NTUSER.DAT" };
}

Result<MachineFile*> InstallationMachine::fileNamed(const std::string& journalName)
{
    const std::filesystem::path wanted = (windows().root() / journalName).lexically_normal();
    if (windows().softwareHive().lexically_normal() == wanted)
        return &m_software;
    for (const UserProfile& profile : m_profiles)
        if (profile.hive.lexically_normal() == wanted)
            return &profileFile(profile);
    return Failure{ "names the hive " + journalName + ", which is none of " + windows().root().string() + "'s" };
}

Result<MachineFolder> InstallationMachine::folderOf(const EntryName& place, bool make, std::filesystem::path* made)
{
    // The file says whether the place is the machine's or a profile's, and which profile's.
    Result<MachineFile*> file = fileOf(place);
    if (!file)
        return Failure{ file.error() };
    std::filesystem::path base = windows().root();
    std::string_view parts = CommonStartUp;
    if (place.place->folder == Folder::UserStartUp) {
        for (const UserProfile& profile : m_profiles)
            if (profile.name == (*file)->profile)
                base = profile.hive.parent_path();
        parts = ProfileStartUp;
    }
    std::string windowsPath = "C:";
    for (const auto& part : base.lexically_relative(windows().root()))
        if (part != ".") {
            windowsPath += '\\';
            windowsPath += hostNameToWindows(part.string());
        }
    while (!parts.empty()) {
        std::size_t slash = parts.find('/');
        std::string_view part = parts.substr(0, slash);
        if (auto found = entryIgnoringCase(base, part))
            base = *found;
        else if (!make)
            return Failure{ "the folder " + (base / std::string(part)).string() + " does not exist" };
        else if (std::string why = makeFolders(base /= std::string(part), made); !why.empty())
            return Failure{ why };
        windowsPath += '\\';
        windowsPath += hostNameToWindows(base.filename().string());
        parts = slash == std::string_view::npos ? std::string_view() : parts.substr(slash + 1);
    }
    return MachineFolder{ windowsPath, base };
}

std::filesystem::path InstallationMachine::disabledTop() const
{
    std::error_code ignored;
    std::filesystem::path root = std::filesystem::weakly_canonical(std::filesystem::absolute(windows().root(), ignored), ignored);
    return RemovalJournal::defaultFile().parent_path() / "disabled" / escapedPath(root);
}

std::filesystem::path InstallationMachine::disabledFolder(const EntryName& place) const { return disabledTop() / place.placeName(); }

std::optional<std::string> InstallationMachine::fileRefusal(const std::filesystem::path& folder) const
{
    if (auto hiberfil = windows().hibernationFile(); hiberfil && holdsHibernationImage(*hiberfil))
        return "Windows is hibernated or was shut down with fast startup (" + hiberfil->string()
            + " holds its image) and would undo a change of its files as it resumes; nothing was changed";
    std::filesystem::path existing = folder;
    std::error_code ignored;
    while (!existing.empty() && !std::filesystem::exists(existing, ignored) && existing != existing.parent_path())
        existing = existing.parent_path();
    struct statvfs info {};
    if (::statvfs(existing.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY))
        return existing.string() + " is on a file system mounted read-only; nothing was changed";
    return std::nullopt;
}

std::optional<std::string> InstallationMachine::damageOf(const MachineFile& file) const
{
    // The hive the reads went through: the store keeps it while the file is unchanged.
    HiveStore::Status status {};
    std::shared_ptr<const Hive> hive = HiveStore::forFile(file.source->file(), windows().hibernationFile()).load(status);
    if (!hive || !hive->damage())
        return std::nullopt;
    return file.source->file().string() + ": " + Hive::describe(*hive->damage());
}

std::uint32_t InstallationMachine::alsoStartable() const { return REG_EXPAND_SZ; }

std::string InstallationMachine::searchPath()
{
    const std::optional<std::filesystem::path>& hive = windows().systemHive();
    if (!hive)
        return {};
    const std::unique_ptr<RegistrySource> system = hiveSource(*hive, windows());
    RegistrySource::Outcome outcome;
    std::shared_ptr<const RegistryKeys> keys = system->read({}, outcome);
    std::optional<RegistryValue> current = keys ? keys->value(u"Select", u"Current") : std::nullopt;
    if (!current || current->type != REG_DWORD || current->data.size() != 4)
        return {};
    const std::string set = commandOf(*current);
    if (set.size() > 3)
        return {};
    const std::u16string controlSet = u"ControlSet" + registry_text::toUtf16(std::string(3 - set.size(), '0') + set);
    std::optional<RegistryValue> path = keys->value(known_keys::join(controlSet, known_keys::Environment), u"Path");
    return path ? textOf(*path).value_or("") : "";
}

} // namespace machine::startup
