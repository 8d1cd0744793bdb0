#include "machine/startup/Lookup.h"

#include "machine/paths/PathMapping.h"
#include "machine/registry/RegistryText.h"
#include "machine/paths/WindowsName.h"

#include <system_error>

namespace machine::startup {

namespace text = registry_text;

namespace {

// Whether the one value whose name folds as `name` does is the value that `name` names: where
// `name` is well-formed UTF-8 without U+FFFD, a value spelt exactly as it is that value, whose
// name cannot stand for a lone surrogate either.
bool foundByFolding(std::string_view name)
{
    return text::isValidUtf8(name) && name.find("\xEF\xBF\xBD") == std::string_view::npos;
}

} // namespace

std::optional<std::u16string> findValueName(const RegistryKeys& keys, std::u16string_view key, std::string_view name)
{
    // A key of many values is not copied for a lookup by name.
    if (foundByFolding(name)) {
        std::optional<RegistryValue> value = keys.value(key, text::toUtf16(name));
        return value ? std::optional(std::move(value->name)) : std::nullopt;
    }
    return findValueName(keys.values(key), name);
}

std::optional<std::u16string> findValueName(const std::vector<RegistryValue>& values, std::string_view name)
{
    std::optional<std::u16string> folded;
    for (const RegistryValue& value : values) {
        if (text::toUtf8(value.name) == name)
            return value.name;
        if (!folded && text::equalFolded(value.name, text::toUtf16(name)))
            folded = value.name;
    }
    return folded;
}

std::optional<std::filesystem::path> findFile(const std::filesystem::path& folder, std::string_view windowsName)
{
    std::optional<std::filesystem::path> similar;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.is_directory(error))
            continue;
        std::string name = hostNameToWindows(item.path().filename().string());
        if (name == windowsName)
            return item.path();
        if (!similar && sameWindowsName(name, windowsName))
            similar = item.path();
    }
    return similar;
}

} // namespace machine::startup
