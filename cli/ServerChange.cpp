#include "cli/ServerChange.h"

#include "machine/live/LiveRegistry.h"
#include "machine/registry/RegistryFormat.h"

#include <map>

namespace cli {

namespace format = machine::registry_format;

namespace {

std::u16string fullPath(Hive hive, std::u16string_view key)
{
    return (hive == Hive::Machine ? u"HKEY_LOCAL_MACHINE\\" : u"HKEY_CURRENT_USER\\") + std::u16string(key);
}

// The keys as the server has them, as a registry file of their own.
std::optional<machine::RegistryFile> liveKeys(const machine::LiveRegistry& live, Hive hive, const std::vector<std::u16string>& keys,
                                              std::string& error)
{
    std::string text = format::prologue(hive == Hive::Machine ? u"REGISTRY\\Machine" : u"REGISTRY\\User", "win64");
    for (const std::u16string& key : keys) {
        machine::LiveRegistry::Key found;
        auto status = live.read(fullPath(hive, key), found);
        if (status == machine::LiveRegistry::Status::NotFound)
            continue;
        if (status != machine::LiveRegistry::Status::Ok) {
            error = "the running Wine server did not answer for its registry";
            return std::nullopt;
        }
        text += "\n[" + format::keyPath(key) + "] 0\n";
        for (const machine::RegistryValue& value : found.values)
            text += format::valueText(value);
    }
    return machine::RegistryFile::parse(std::move(text), &error);
}

// What the change altered, as the import makes it.
std::vector<machine::RegeditChange> differences(const machine::RegistryFile& before, const machine::RegistryFile& after, Hive hive,
                                                const std::vector<std::u16string>& keys)
{
    using Kind = machine::RegeditChange::Kind;
    std::vector<machine::RegeditChange> changes;
    for (const std::u16string& key : keys) {
        if (!after.hasKey(key))
            continue;
        std::u16string path = fullPath(hive, key);
        if (!before.hasKey(key))
            changes.push_back({ Kind::CreateKey, path, {} });
        std::vector<machine::RegistryValue> old = before.values(key), now = after.values(key);
        for (const machine::RegistryValue& value : now) {
            auto same = before.value(key, value.name);
            if (!same || same->type != value.type || same->data != value.data)
                changes.push_back({ Kind::SetValue, path, value });
        }
        for (const machine::RegistryValue& value : old)
            if (!after.value(key, value.name))
                changes.push_back({ Kind::DeleteValue, path, machine::RegistryValue{ value.name, 0, {} } });
    }
    return changes;
}

} // namespace

std::optional<machine::RegistryFile> readThroughServer(const std::filesystem::path& prefix, Hive hive,
                                                       const std::vector<std::u16string>& keys)
{
    std::optional<machine::LiveRegistry> live = machine::LiveRegistry::connect(prefix);
    std::string ignored;
    return live ? liveKeys(*live, hive, keys, ignored) : std::nullopt;
}

std::optional<bool> changeThroughServer(const std::filesystem::path& prefix, Hive hive, const std::vector<std::u16string>& keys,
                                        const std::function<bool(machine::RegistryFile&)>& change, std::string& error)
{
    std::optional<machine::LiveRegistry> live = machine::LiveRegistry::connect(prefix);
    if (!live)
        return std::nullopt;
    std::optional<machine::RegistryFile> before = liveKeys(*live, hive, keys, error);
    if (!before)
        return false;
    machine::RegistryFile after = *before;
    if (!change(after))
        return false;
    std::vector<machine::RegeditChange> changes = differences(*before, after, hive, keys);
    if (changes.empty())
        return true;
    if (live->apply(changes) != machine::LiveRegistry::Status::Ok) {
        error = "the running Wine server of " + prefix.string() + " did not take the change";
        return false;
    }
    return true;
}

} // namespace cli
