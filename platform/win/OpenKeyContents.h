#pragma once

// An open key as the reading functions see it (see KeyContents): a key of its source's file, with
// the volatile subkeys the source keeps beside it, or a volatile key. Private to platform/win.

#include "machine/registry/VolatileKeys.h"
#include "win/KeyCalls.h"
#include "win/OpenKey.h"

namespace win_registry {

// A key of the file, with the volatile subkeys it has.
class FileContents final : public KeyContents {
public:
    explicit FileContents(const OpenKey& key)
        : m_file(*key.file), m_volatile(key.volatiles), m_key(key.key), m_path(key.path)
    {
    }

    Summary summary() const override;
    std::optional<machine::RegistryValueView> valueAt(std::size_t position) const override;
    std::optional<machine::RegistryValueView> value(std::u16string_view name) const override;
    LONG subkeys(std::vector<std::u16string>& names) const override;
    LONG subkeyAt(std::size_t position, std::u16string& name) const override;
    // A subkey of the file is looked up in any case: a malformed one is an error even where
    // nothing of it is taken.
    LONG subkeySummary(std::u16string_view name, Summary& out) const override;
    std::u16string subkeyClass(std::u16string_view name) const override;

private:
    const machine::RegistryFile& m_file;
    const machine::VolatileKeys* m_volatile;
    const machine::RegistryFile::Key& m_key;
    const std::u16string& m_path;
};

// A volatile key; every subkey of it is volatile too.
class VolatileContents final : public KeyContents {
public:
    VolatileContents(const machine::VolatileKeys& keys, const machine::VolatileKeys::Key& key)
        : m_keys(keys), m_key(key)
    {
    }

    Summary summary() const override;
    std::optional<machine::RegistryValueView> valueAt(std::size_t position) const override;
    std::optional<machine::RegistryValueView> value(std::u16string_view name) const override;
    LONG subkeys(std::vector<std::u16string>& names) const override;
    LONG subkeyAt(std::size_t position, std::u16string& name) const override;
    LONG subkeySummary(std::u16string_view name, Summary& out) const override;
    std::u16string subkeyClass(std::u16string_view name) const override;

private:
    const machine::VolatileKeys& m_keys;
    const machine::VolatileKeys::Key& m_key;
};

// Calls `use` with the face of the key an up-to-date handle stands for.
template<typename Use>
LONG withContents(const OpenKey& key, Use&& use)
{
    if (key.isVolatile)
        return use(VolatileContents(*key.volatiles, *key.volatiles->find(key.path)));
    return use(FileContents(key));
}

} // namespace win_registry
