#include "machine/startup/DisabledStore.h"

#include "machine/files/FileReplace.h"
#include "machine/files/HostFile.h"
#include "machine/registry/RegistryText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace machine::startup {

namespace text = registry_text;

namespace {

void syncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::u16string_view parentOf(std::u16string_view key)
{
    std::size_t slash = key.rfind(u'\\');
    return slash == std::u16string_view::npos ? std::u16string_view() : key.substr(0, slash);
}

bool isBelow(std::u16string_view key, std::u16string_view top)
{
    std::u16string k = text::fold(key), t = text::fold(top);
    return !t.empty() && k.starts_with(t) && (k.size() == t.size() || k[t.size()] == u'\\');
}

} // namespace

std::optional<RegistryTime> timeOf(const RegistryKeys& keys, std::u16string_view key)
{
    std::optional<RegistryKeyInfo> header = keys.header(key);
    if (!header || header->written.fileTime == 0)
        return std::nullopt;
    return header->written;
}

void restoreTime(RegistryEdit& keys, std::u16string_view key, const changes::ValueMoved& moved,
                 const std::optional<RegistryTime>& timeThen)
{
    if (moved.timeBefore && moved.timeAfter && timeThen == moved.timeAfter)
        keys.setTime(key, *moved.timeBefore);
}

std::optional<std::size_t> placeOf(const RegistryKeys& keys, std::u16string_view key, std::u16string_view name)
{
    return keys.keepsPlaces() ? keys.positionOf(key, name) : std::optional<std::size_t>(0);
}

std::optional<MovedValue> moveValue(RegistryEdit& keys, std::u16string_view from, std::u16string_view to, std::u16string_view name,
                                    std::size_t position, std::string& error)
{
    std::optional<RegistryValue> value = keys.value(from, name);
    std::optional<std::size_t> held = placeOf(keys, from, name);
    if (!value || !held) {
        error = "the value " + text::toUtf8(name) + " is no longer in " + text::toUtf8(from);
        return std::nullopt;
    }
    if (keys.value(to, name)) {
        error = "a value " + text::toUtf8(name) + " is in " + text::toUtf8(to) + " already";
        return std::nullopt;
    }
    if ((!keys.hasKey(to) && !keys.createKey(to)) || !keys.setValue(to, *value, position) || !keys.deleteValue(from, name)) {
        error = "cannot move the value " + text::toUtf8(name) + " to " + text::toUtf8(to);
        return std::nullopt;
    }
    return MovedValue{ std::move(*value), *held };
}

void pruneEmptyKeys(RegistryEdit& keys, std::u16string key, std::u16string_view ownKey, std::u16string_view createdTop)
{
    while (!key.empty() && (isBelow(key, ownKey) || isBelow(key, createdTop))) {
        if (!keys.hasKey(key) || keys.hasValues(key) || !keys.subkeys(key).empty() || !keys.deleteKey(key))
            return;
        key = std::u16string(parentOf(key));
    }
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
    std::optional<std::string> bytes = readHostFile(from, SIZE_MAX, Links::Refuse);
    int failed = bytes ? replaceFile(to, *bytes, Links::Refuse) : errno;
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

} // namespace machine::startup
