#include "machine/startup/DisabledStore.h"

#include "machine/files/FileMove.h"
#include "machine/files/HostFile.h"
#include "machine/registry/RegistryText.h"

#include <cerrno>

namespace machine::startup {

namespace text = registry_text;

namespace {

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
    const int failed = moveFileWhole(from, to);
    if (failed == EEXIST)
        error = to.string() + " exists already";
    else if (failed)
        error = "cannot move " + from.string() + " to " + to.string() + ": " + describeHostFileError(failed);
    return failed == 0;
}

} // namespace machine::startup
