#include "cli/Listing.h"

#include "cli/OfflineRoot.h"
#include "machine/startup/RegistryData.h"

#include "machine/files/HostFile.h"
#include "machine/paths/Environment.h"
#include "machine/startup/CommandTarget.h"
#include "machine/paths/PathMapping.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/links/ShellLinkFile.h"
#include "machine/paths/WindowsName.h"

#include <algorithm>
#include <system_error>

namespace cli {

namespace {

constexpr std::size_t MaxLinkFile = 1u << 20;

class Lister {
public:
    Lister(Prefix& prefix, const std::string& path, std::string user = {})
        : m_prefix(prefix)
        , m_user(std::move(user))
    {
        std::string windir = prefix.windowsDirectory();
        m_search = { windir + "\\system32", windir };
        for (std::string& folder : machine::searchFolders(path, windir))
            m_search.push_back(std::move(folder));
        m_windir = windir;
    }

    void registry(const Location& location, const machine::RegistryFile* file, std::vector<Entry>& out)
    {
        if (!file)
            return;
        for (bool enabled : { true, false })
            values(location, enabled, file->values(enabled ? location.key : Prefix::disabledKey(location)), machine::REG_SZ, out);
    }

    // `startable` is the other text type, besides REG_SZ, that the system starts.
    void values(const Location& location, bool enabled, const std::vector<machine::RegistryValue>& values,
                std::uint32_t startable, std::vector<Entry>& out)
    {
        for (const machine::RegistryValue& value : values) {
            Entry entry = start(location, enabled);
            entry.name = machine::startup::nameOf(value);
            entry.command = machine::startup::commandOf(value);
            entry.type = machine::startup::typeName(value.type);
            if (!(enabled && (value.type == machine::REG_SZ || value.type == startable)))
                entry.runs = Runs::Never;
            bool expand = value.type == machine::REG_EXPAND_SZ;
            setTarget(entry, expand ? machine::expandEnvironment(entry.command, m_windir) : entry.command);
            out.push_back(std::move(entry));
        }
    }

    void folder(const Location& location, std::vector<Entry>& out)
    {
        std::string windowsFolder = m_prefix.windowsFolder(location);
        if (auto host = m_prefix.hostFolder(location))
            files(location, *host, windowsFolder, true, out);
        files(location, m_prefix.disabledFolder(location), "", false, out);
    }

    void files(const Location& location, const std::filesystem::path& host, const std::string& windowsFolder, bool enabled,
               std::vector<Entry>& out);

private:
    Entry start(const Location& location, bool enabled) const
    {
        Entry entry;
        entry.prefix = m_prefix.folder();
        entry.location = &location;
        entry.user = m_user;
        entry.enabled = enabled;
        entry.runs = enabled ? location.runs : Runs::Never;
        return entry;
    }

    void setTarget(Entry& entry, const std::string& command)
    {
        machine::startup::CommandTarget target = machine::startup::findTarget(command, m_search, [this](std::string_view path) { return m_prefix.fileExists(path); });
        entry.target = std::move(target.path);
        entry.targetExists = target.exists;
    }


    void link(Entry& entry, const std::filesystem::path& file)
    {
        entry.type = "lnk";
        auto bytes = machine::readHostFile(file, MaxLinkFile);
        auto link = bytes ? machine::decodeShellLink(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()))
                          : std::nullopt;
        if (!link)
            return;
        entry.command = linkCommand(link->targetPath, link->arguments);
        entry.target = link->targetPath;
        entry.targetExists = m_prefix.fileExists(link->targetPath);
    }

    static bool isLink(const std::string& name)
    {
        return name.size() > 4 && machine::sameWindowsName(name.substr(name.size() - 4), ".lnk");
    }

    Prefix& m_prefix;
    std::string m_user;
    std::vector<std::string> m_search;
    std::string m_windir;
};

void Lister::files(const Location& location, const std::filesystem::path& host, const std::string& windowsFolder, bool enabled,
               std::vector<Entry>& out)
{
    std::error_code error;
    std::vector<Entry> found;
    for (const auto& item : std::filesystem::directory_iterator(host, error)) {
        if (item.is_directory(error))
            continue;
        Entry entry = start(location, enabled);
        entry.name = machine::hostNameToWindows(item.path().filename().string());
        if (isLink(entry.name))
            link(entry, item.path());
        else {
            entry.type = "file";
            entry.command = windowsFolder.empty() ? item.path().string() : windowsFolder + "\\" + entry.name;
            entry.target = entry.command;
            entry.targetExists = true;
        }
        found.push_back(std::move(entry));
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::move(found.begin(), found.end(), std::back_inserter(out));
}

} // namespace

std::string linkCommand(const std::string& target, const std::string& arguments)
{
    std::string command = target.find(' ') != std::string::npos ? "\"" + target + "\"" : target;
    return arguments.empty() ? command : command + " " + arguments;
}

std::optional<std::vector<Entry>> listEntries(Prefix& prefix, std::string& error)
{
    auto system = prefix.hive(Hive::Machine, error);
    if (!system)
        return std::nullopt;
    auto user = prefix.hive(Hive::User, error);
    if (!error.empty())
        return std::nullopt;
    Lister lister(prefix, textValue(system.get(), EnvironmentKey, u"PATH").value_or(""));
    std::vector<Entry> entries;
    for (const Location& location : locations()) {
        if (location.isFolder())
            lister.folder(location, entries);
        else
            lister.registry(location, location.hive == Hive::Machine ? system.get() : user.get(), entries);
    }
    return entries;
}

void listValues(Prefix& prefix, const std::string& user, const Location& location, const machine::Hive& hive,
                std::vector<Entry>& out)
{
    Lister lister(prefix, prefix.searchPath(), user);
    lister.values(location, true, hive.values(location.key), machine::REG_EXPAND_SZ, out);
    lister.values(location, false, hive.values(OfflineRoot::disabledKey(location)), machine::REG_EXPAND_SZ, out);
}

void listFiles(Prefix& prefix, const std::string& user, const Location& location, const std::filesystem::path& host,
               const std::string& windowsFolder, std::vector<Entry>& out)
{
    Lister lister(prefix, prefix.searchPath(), user);
    lister.files(location, host, windowsFolder, true, out);
    if (const auto& windows = prefix.root().windowsInstallation())
        lister.files(location, OfflineRoot(*windows).disabledFolder({ &location, user, {} }), "", false, out);
}

} // namespace cli
