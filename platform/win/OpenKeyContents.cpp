/*
 * Answers the reading functions about one open key from two stores: the file the handle holds and
 * the volatile keys its source may keep beside it. A key of the file takes its own summary and
 * values from the file alone, but its subkeys from both stores; a volatile key reads the volatile
 * store only. Both classes work through references, so the handle or the store must outlive them.
 */
#include "win/OpenKeyContents.h"

#include "machine/registry/KeyPath.h"
#include "machine/registry/RegistryText.h"

#include <algorithm>

namespace win_registry {

namespace {

namespace text = machine::registry_text;
using machine::RegistryFile;
using machine::RegistryValueView;
using machine::VolatileKeys;

KeyContents::Summary summaryOf(const VolatileKeys::Key& key)
{
    // The braces fill Summary by position, so a change to the order of its fields must be followed
    // here and wherever else one is built this way.
    return { key.className, key.written.fileTime, key.values.size() };
}

} // namespace

KeyContents::Summary FileContents::summary() const
{
    machine::RegistryKeyInfo info = m_file.info(m_key);
    return { std::move(info.className), info.written.fileTime, info.valueCount };
}

std::optional<RegistryValueView> FileContents::valueAt(std::size_t position) const { return m_file.valueAt(m_key, position); }

std::optional<RegistryValueView> FileContents::value(std::u16string_view name) const { return m_file.value(m_key, name); }

LONG FileContents::subkeys(std::vector<std::u16string>& names) const
{
    if (!m_file.keysReadable())
        return ERROR_BADDB;
    names = m_file.subkeys(m_path);
    // The file's names come first, and a volatile name that differs from a listed one only in case
    // is dropped: "Abc" in the file with "ABC" and "Tmp" volatile lists "Abc", "Tmp".
    if (m_volatile)
        for (std::u16string& name : m_volatile->subkeys(m_path))
            if (std::none_of(names.begin(), names.end(), [&](const std::u16string& n) { return text::equalFolded(n, name); }))
                names.push_back(std::move(name));
    return ERROR_SUCCESS;
}

LONG FileContents::subkeyAt(std::size_t position, std::u16string& name) const
{
    if (!m_file.keysReadable())
        return ERROR_BADDB;
    std::optional<std::u16string> found;
    // Only volatile subkeys make the merged list necessary; otherwise the file is asked for the
    // single position.
    if (m_volatile && m_volatile->hasSubkeys(m_path)) {
        std::vector<std::u16string> names;
        // The result can be ignored, as the one failure subkeys() reports was ruled out above.
        subkeys(names);
        if (position < names.size())
            found = std::move(names[position]);
    } else {
        found = m_file.subkey(m_path, position);
    }
    if (!found)
        return ERROR_NO_MORE_ITEMS;
    name = std::move(*found);
    return ERROR_SUCCESS;
}

LONG FileContents::subkeySummary(std::u16string_view name, Summary& out) const
{
    const std::u16string path = machine::keyJoin(m_path, name);
    // The volatile store is asked first, here and in subkeyClass(), so it answers for a name that
    // both stores hold.
    if (const auto* sub = m_volatile ? m_volatile->find(path) : nullptr) {
        out = summaryOf(*sub);
        return ERROR_SUCCESS;
    }
    RegistryFile::Key sub = m_file.key(path);
    if (sub.presence() == RegistryFile::Presence::Malformed)
        return ERROR_BADDB;
    machine::RegistryKeyInfo info = m_file.info(sub);
    out = { std::move(info.className), info.written.fileTime, info.valueCount };
    return ERROR_SUCCESS;
}

std::u16string FileContents::subkeyClass(std::u16string_view name) const
{
    const std::u16string path = machine::keyJoin(m_path, name);
    if (const auto* sub = m_volatile ? m_volatile->find(path) : nullptr)
        return sub->className;
    auto sub = m_file.keyInfo(path);
    return sub ? sub->className : std::u16string();
}

KeyContents::Summary VolatileContents::summary() const { return summaryOf(m_key); }

std::optional<RegistryValueView> VolatileContents::valueAt(std::size_t position) const { return valueIn(m_key.values, position); }

std::optional<RegistryValueView> VolatileContents::value(std::u16string_view name) const { return valueIn(m_key.values, name); }

LONG VolatileContents::subkeys(std::vector<std::u16string>& names) const
{
    names = m_keys.subkeys(m_key.path);
    return ERROR_SUCCESS;
}

LONG VolatileContents::subkeyAt(std::size_t position, std::u16string& name) const
{
    std::vector<std::u16string> names = m_keys.subkeys(m_key.path);
    // Positions count from zero: with three names, 2 is the last and 3 ends the enumeration,
    // leaving `name` untouched.
    if (position >= names.size())
        return ERROR_NO_MORE_ITEMS;
    name = std::move(names[position]);
    return ERROR_SUCCESS;
}

LONG VolatileContents::subkeySummary(std::u16string_view name, Summary& out) const
{
    const auto* sub = m_keys.find(machine::keyJoin(m_key.path, name));
    // A name the store does not hold still succeeds, with an empty Summary.
    out = sub ? summaryOf(*sub) : Summary{};
    return ERROR_SUCCESS;
}

std::u16string VolatileContents::subkeyClass(std::u16string_view name) const
{
    const auto* sub = m_keys.find(machine::keyJoin(m_key.path, name));
    return sub ? sub->className : std::u16string();
}

} // namespace win_registry
