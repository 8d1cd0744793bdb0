#include "cli/DisabledStore.h"

#include "cli/Journal.h"
#include "cli/Lookup.h"

#include "machine/registry/RegistryText.h"
#include "machine/files/FileReplace.h"
#include "machine/files/HostFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace text = machine::registry_text;

namespace {

void syncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string stateName(bool enabled) { return enabled ? "enabled" : "disabled"; }

bool setValueEnabled(Prefix& prefix, const EntryReference& entry, bool enabled, std::string& error)
{
    const Location& location = *entry.location;
    std::u16string live(location.key), kept = Prefix::disabledKey(location);
    const std::u16string& from = enabled ? kept : live;
    const std::u16string& to = enabled ? live : kept;
    auto file = prefix.hive(location.hive, error);
    if (!error.empty())
        return false;
    std::optional<std::u16string> name = findValueName(file.get(), from, entry.name);
    if (!name) {
        error = findValueName(file.get(), to, entry.name) ? std::string(location.id) + "/" + entry.name + " is " + stateName(enabled) + " already"
                                                          : "no entry " + std::string(location.id) + "/" + entry.name;
        return false;
    }
    if (!moveValue(prefix, location.hive, from, to, *name, error))
        return false;
    journalChange(prefix, change_kind::ValueMoved, { hiveFileName(location.hive), text::toUtf8(from), text::toUtf8(to), text::toUtf8(*name) });
    return true;
}

bool setFileEnabled(Prefix& prefix, const EntryReference& entry, bool enabled, std::string& error)
{
    const Location& location = *entry.location;
    std::optional<std::filesystem::path> live = prefix.hostFolder(location);
    if (!live) {
        error = "the folder of " + std::string(location.id) + " (" + prefix.windowsFolder(location) + ") lies on no drive";
        return false;
    }
    std::filesystem::path kept = prefix.disabledFolder(location);
    const std::filesystem::path& from = enabled ? kept : *live;
    const std::filesystem::path& to = enabled ? *live : kept;
    std::optional<std::filesystem::path> file = findFile(from, entry.name);
    if (!file) {
        error = findFile(to, entry.name) ? std::string(location.id) + "/" + entry.name + " is " + stateName(enabled) + " already"
                                         : "no entry " + std::string(location.id) + "/" + entry.name;
        return false;
    }
    std::filesystem::path destination = to / file->filename();
    if (!moveFile(*file, destination, error))
        return false;
    journalChange(prefix, change_kind::FileMoved, { file->string(), destination.string() });
    return true;
}

} // namespace

bool setEnabled(Prefix& prefix, const EntryReference& entry, bool enabled, std::string& error)
{
    return entry.location->isFolder() ? setFileEnabled(prefix, entry, enabled, error) : setValueEnabled(prefix, entry, enabled, error);
}

bool moveValue(Prefix& prefix, Hive hive, std::u16string_view from, std::u16string_view to, std::u16string_view name, std::string& error)
{
    return prefix.update(hive, [&](machine::RegistryFile& file) {
        std::optional<machine::RegistryValue> value = file.value(from, name);
        if (!value) {
            error = "the value " + text::toUtf8(name) + " is no longer in " + text::toUtf8(from);
            return false;
        }
        if (file.value(to, name)) {
            error = "a value " + text::toUtf8(name) + " is in " + text::toUtf8(to) + " already";
            return false;
        }
        machine::RegistryValue moved = *value;
        machine::RegistryTime now = machine::RegistryTime::now();
        if (!file.hasKey(to))
            file.createKey(to, u"", now);
        return file.setValue(to, std::move(moved), now) && file.deleteValue(from, name, now);
    }, error);
}

bool moveFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(to.parent_path(), made);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        syncFolder(from.parent_path());
        syncFolder(to.parent_path());
        return true;
    }
    int code = errno;
    if (code == EEXIST) {
        error = to.string() + " exists already";
        return false;
    }
    if (code != EXDEV) {
        error = "cannot move " + from.string() + " to " + to.string() + ": " + std::strerror(code);
        return false;
    }
    // Another file system: a whole copy, then the original goes.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        error = to.string() + " exists already";
        return false;
    }
    std::optional<std::string> bytes = machine::readHostFile(from, SIZE_MAX, machine::Links::Refuse);
    int failed = bytes ? machine::replaceFile(to, *bytes, machine::Links::Refuse) : errno;
    if (!failed && ::unlink(from.c_str()) != 0) {
        failed = errno;
        ::unlink(to.c_str()); // the original stays, so the copy goes
    }
    if (failed) {
        error = "cannot move " + from.string() + " to " + to.string() + ": " + std::strerror(failed);
        return false;
    }
    syncFolder(from.parent_path());
    return true;
}

} // namespace cli
