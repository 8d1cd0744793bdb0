/*
 * Reads and changes the two registry files of one prefix, and turns startup locations into
 * folders. Reads go through hive(), which asks a running Wine server first and otherwise maps the
 * file and parses just the keys that keysRead() lists; a successful read is cached for each hive
 * until update() drops it. Changes go through a RegistryStore, with the server as the second way
 * when the file denies access. The folder and search path lookups build on the cached read.
 * Nothing here locks the caches, so threads must not share one object.
 */
#include "cli/Prefix.h"

#include "cli/HiveSections.h"
#include "cli/OfflineRoot.h"
#include "cli/RegistryData.h"
#include "cli/ServerChange.h"

#include "machine/files/HostFile.h"
#include "machine/paths/PathMapping.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/paths/WindowsDirectory.h"
#include "machine/live/ServerHolder.h"
#include "machine/live/WineServer.h"

#include <cerrno>
#include <iostream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

using machine::RegistryStore;

namespace {

// A registry file read in place: of a file of megabytes, only a few sections are wanted.
class MappedFile {
public:
    // A failure shows only as ok() being false, with errno telling the cause; hive() relies on
    // that to tell a missing file from an unreadable one.
    explicit MappedFile(const std::filesystem::path& file)
    {
        struct stat info {};
        int fd = machine::openRegularFile(file, machine::Links::Follow, &info);
        if (fd < 0)
            return;
        m_size = static_cast<std::size_t>(info.st_size);
        m_ok = true;
        // mmap refuses a length of zero, so an empty file is not mapped: it counts as read, and
        // bytes() gives an empty view.
        if (m_size > 0) {
            void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
            m_ok = data != MAP_FAILED;
            m_data = m_ok ? static_cast<const char*>(data) : nullptr;
        }
        // close() may overwrite errno, which still has to carry a failed mmap's reason to the
        // caller.
        int saved = errno;
        ::close(fd);
        errno = saved;
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<char*>(m_data), m_size);
    }
    // A copy would unmap the same memory a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return m_ok; }
    // The view points into the mapping, so it ends with this object.
    std::string_view bytes() const { return m_data ? std::string_view(m_data, m_size) : std::string_view(); }

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_ok = false;
};

} // namespace

Prefix::Prefix(std::filesystem::path folder)
    : m_root(std::move(folder))
{
}

std::filesystem::path Prefix::hiveFile(Hive hive) const
{
    return folder() / (hive == Hive::Machine ? "system.reg" : "user.reg");
}

RegistryStore& Prefix::store(Hive hive)
{
    // The store is made at the first change to its hive and then kept, so a prefix that is only
    // read creates none.
    auto& slot = hive == Hive::Machine ? m_system : m_user;
    if (!slot)
        slot = std::make_unique<RegistryStore>(hiveFile(hive));
    return *slot;
}

std::shared_ptr<const machine::RegistryFile> Prefix::hive(Hive hive, std::string& error)
{
    // Slot 0 is the machine's hive and slot 1 the user's; update() clears by the same numbering.
    auto& read = m_read[hive == Hive::Machine ? 0 : 1];
    if (read)
        return read;
    // While a server runs, it is the truth; its files may be older.
    if (machine::WineServer::isRunning(folder())) {
        // When the server cannot be reached or does not answer, the read falls through to the
        // file, which may lag behind it.
        if (auto live = readThroughServer(folder(), hive, keysRead(hive)))
            return read = std::make_shared<const machine::RegistryFile>(std::move(*live));
        // Once for the prefix: every listing reads system.reg.
        if (auto note = hive == Hive::Machine ? machine::heldNote(folder()) : std::nullopt)
            std::cerr << "pellomarch-cli: warning: " + *note + "\n";
    }
    const std::filesystem::path file = hiveFile(hive);
    MappedFile text(file);
    if (!text.ok()) {
        // Null with `error` untouched means "no user.reg", so callers must test `error` and not
        // the pointer. This result is not cached: the next call looks for the file again.
        if (errno == ENOENT && hive == Hive::User)
            return nullptr;
        if (errno == ENOENT && m_root.windowsInstallation()) {
            error = folder().string() + " is an offline Windows installation: its registry is in its hives, not in system.reg";
            return nullptr;
        }
        error = errno == ENOENT ? folder().string() + " holds no system.reg: it is no Wine prefix"
                                : "cannot read " + file.string() + ": " + machine::describeHostFileError(errno);
        return nullptr;
    }
    std::string why;
    auto parsed = parseSections(text.bytes(), keysRead(hive), why);
    if (!parsed) {
        error = "cannot read " + file.string() + ": " + why;
        return nullptr;
    }
    read = std::make_shared<const machine::RegistryFile>(std::move(*parsed));
    return read;
}

// A key left out of this list is missing from what hive() returns and from what a change through
// the server sees, so any new key the program uses has to be added here.
std::vector<std::u16string> Prefix::keysRead(Hive hive)
{
    std::vector<std::u16string> keys { std::u16string(ShellFoldersKey) };
    if (hive == Hive::Machine)
        keys.emplace_back(EnvironmentKey);
    // Folder locations have no registry key. Every other location adds two: the one it starts from
    // and the one for its disabled entries.
    for (const Location& location : locations())
        if (location.hive == hive && !location.isFolder()) {
            keys.emplace_back(location.key);
            keys.push_back(disabledKey(location));
        }
    return keys;
}

bool Prefix::update(Hive hive, const std::function<bool(machine::RegistryFile&)>& change, std::string& error)
{
    RegistryStore& s = store(hive);
    // The cached read is dropped before the outcome is known, so the next hive() reads afresh even
    // after a failure. Callers that still hold the old pointer keep their old contents.
    m_read[hive == Hive::Machine ? 0 : 1].reset();
    bool changed = false;
    // The callback's answer is kept apart from the status, because Ok alone does not say whether
    // `change` accepted.
    auto status = s.update([&](machine::RegistryFile& file) { return changed = change(file); });
    switch (status) {
    case RegistryStore::Status::Ok:
        return changed; // a change that declines says why in `error`
    case RegistryStore::Status::Missing:
        error = s.file().string() + " does not exist";
        break;
    case RegistryStore::Status::BadFile:
        error = "cannot read " + s.file().string() + (s.error().empty() ? "" : ": " + s.error());
        break;
    case RegistryStore::Status::AccessDenied:
        if (machine::WineServer::isRunning(folder())) {
            // An empty result means that no server could be reached, and only then is the message
            // about the holder used. Otherwise the server's answer is final and `error` is already
            // set by it or by `change`.
            if (auto done = changeThroughServer(folder(), hive, keysRead(hive), change, error))
                return *done;
            error = machine::heldByMessage(folder());
        } else
            error = "cannot write " + s.file().string();
        break;
    case RegistryStore::Status::WriteFailed:
        error = "writing " + s.file().string() + " failed";
        break;
    }
    return false;
}

const std::string& Prefix::searchPath()
{
    if (!m_searchPath) {
        // A failed read is not reported: the path becomes empty, and that result is kept for the
        // object's life like any other.
        std::string ignored;
        if (const auto& windows = m_root.windowsInstallation())
            m_searchPath = OfflineRoot(*windows).searchPath();
        else
            m_searchPath = textValue(hive(Hive::Machine, ignored).get(), EnvironmentKey, u"PATH").value_or("");
    }
    return *m_searchPath;
}

std::string Prefix::windowsDirectory() const { return machine::windowsDirectory(m_root); }

std::string Prefix::windowsFolder(const Location& location)
{
    std::string ignored;
    auto file = hive(location.hive, ignored);
    // The folder comes from the first source that has one: a non-empty Shell Folders value, the
    // location's own default, then the StartUp folder under the Windows directory. textValue()
    // takes the null file of a missing user.reg.
    if (auto named = textValue(file.get(), ShellFoldersKey, location.shellFolder); named && !named->empty())
        return *named;
    if (!location.defaultFolder.empty())
        return std::string(location.defaultFolder);
    // The folder the window shows, in a machine of our own.
    return windowsDirectory() + "\\Start Menu\\Programs\\StartUp";
}

std::optional<std::filesystem::path> Prefix::hostFolder(const Location& location)
{
    machine::ResolvedPath resolved = machine::resolveWindowsPath(windowsFolder(location), m_root);
    if (resolved.error != machine::PathError::None)
        return std::nullopt;
    return resolved.host;
}

std::u16string Prefix::disabledKey(const Location& location)
{
    // The id is widened one char at a time, which holds for ASCII ids. An id of "hkcu-run" gives
    // Software\Pellomarch\Disabled\hkcu-run.
    std::u16string key = u"Software\\Pellomarch\\Disabled\\";
    for (char c : location.id)
        key += static_cast<char16_t>(c);
    return key;
}

std::filesystem::path Prefix::disabledFolder(const Location& location) const
{
    return folder() / "pellomarch-disabled" / std::string(location.id);
}

bool Prefix::fileExists(std::string_view windowsPath) const
{
    machine::ResolvedPath resolved = machine::resolveWindowsPath(windowsPath, m_root);
    // stat() follows links, so a link to a folder does not count as a file, nor does a link whose
    // target is gone.
    struct stat info {};
    return resolved.error == machine::PathError::None && resolved.exists && ::stat(resolved.host.c_str(), &info) == 0
        && !S_ISDIR(info.st_mode);
}

std::optional<std::string> textValue(const machine::RegistryFile* file, std::u16string_view key, std::u16string_view name)
{
    if (!file)
        return std::nullopt;
    std::optional<machine::RegistryValue> value = file->value(key, name);
    // The type is checked first because commandOf() would also turn numbers and raw bytes into
    // text.
    if (!value || (value->type != machine::REG_SZ && value->type != machine::REG_EXPAND_SZ))
        return std::nullopt;
    return commandOf(*value);
}

} // namespace cli
