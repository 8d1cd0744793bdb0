#include "cli/OfflineListing.h"

#include "cli/Listing.h"

#include "machine/hive/HiveStore.h"
#include "machine/paths/PathMapping.h"

namespace cli {

namespace {

// The host folder of a place below `base`, each part matched without regard to case as Windows does.
std::optional<std::filesystem::path> placeFolder(std::filesystem::path base, std::string_view parts)
{
    while (!parts.empty()) {
        // Of "A/B" this step takes "A" and leaves "B". Without a slash, substr up to npos takes
        // the whole rest and the loop ends after it.
        std::size_t slash = parts.find('/');
        auto found = machine::entryIgnoringCase(base, parts.substr(0, slash));
        if (!found)
            return std::nullopt;
        base = *found;
        parts = slash == std::string_view::npos ? std::string_view() : parts.substr(slash + 1);
    }
    return base;
}

// The Windows path of a host folder below the root, which is drive C:.
std::string windowsPath(const std::filesystem::path& root, const std::filesystem::path& host)
{
    std::string path = "C:";
    // Only the text of the two paths is compared, so `host` has to be spelled with the same root:
    // /mnt/w/Users/Ann below /mnt/w becomes C:\Users\Ann.
    for (const auto& part : host.lexically_relative(root))
        path += "\\" + machine::hostNameToWindows(part.string());
    return path;
}

class InstallationLister {
public:
    InstallationLister(Prefix& prefix, const machine::WindowsInstallation& windows)
        : m_prefix(prefix)
        , m_windows(windows)
    {
    }

    // The places of one hive; its folders are listed even where the hive itself cannot be read.
    void hive(const std::filesystem::path& file, Hive which, const std::string& user, const std::filesystem::path& profile,
              std::vector<Entry>& out, std::vector<std::string>& problems)
    {
        machine::HiveStore& store = machine::HiveStore::forFile(file, m_windows.hibernationFile());
        machine::HiveStore::Status status {};
        auto hive = store.load(status);
        // The store's reason names the file already.
        if (!hive)
            problems.push_back((user.empty() ? "" : "profile " + user + ": ")
                               + (store.error().empty() ? "cannot read " + file.string() : store.error()));
        for (const Location& location : windowsLocations()) {
            if (location.hive != which)
                continue;
            if (!location.isFolder()) {
                if (hive)
                    listValues(m_prefix, user, location, *hive, out);
                continue;
            }
            std::string_view parts = location.defaultFolder;
            std::filesystem::path base = m_windows.root();
            if (parts.starts_with("{profile}/")) {
                base = profile;
                parts.remove_prefix(std::string_view("{profile}/").size());
            }
            if (auto host = placeFolder(base, parts))
                listFiles(m_prefix, user, location, *host, windowsPath(m_windows.root(), *host), out);
        }
        if (hive && hive->damage())
            problems.push_back((user.empty() ? "" : "profile " + user + ": ") + file.string() + ": "
                               + machine::Hive::describe(*hive->damage()));
    }

private:
    Prefix& m_prefix;
    const machine::WindowsInstallation& m_windows;
};

} // namespace

std::vector<Entry> listInstallation(Prefix& prefix, const machine::WindowsInstallation& windows,
                                    std::vector<std::string>& problems)
{
    InstallationLister lister(prefix, windows);
    std::vector<Entry> entries;
    lister.hive(windows.softwareHive(), Hive::Machine, "", {}, entries, problems);
    for (const machine::UserProfile& profile : windows.userProfiles())
        lister.hive(profile.hive, Hive::User, profile.name, profile.hive.parent_path(), entries, problems);
    return entries;
}

} // namespace cli
