#pragma once

// A regf hive with the faces of RegistryKeys (kept alive while it is read) and RegistryEdit (a hive
// opened for writing).

#include "machine/hive/Hive.h"
#include "machine/registry/RegistryKeys.h"

#include <memory>

namespace machine {

class HiveKeys final : public RegistryKeys {
public:
    explicit HiveKeys(std::shared_ptr<const Hive> hive)
        : m_hive(std::move(hive))
    {
    }

    bool hasKey(std::u16string_view path) const override { return m_hive->hasKey(path); }
    std::vector<std::u16string> subkeys(std::u16string_view path) const override { return m_hive->subkeys(path); }
    std::vector<RegistryValue> values(std::u16string_view path) const override { return m_hive->values(path); }
    std::optional<RegistryValue> value(std::u16string_view path, std::u16string_view name) const override
    {
        const RegistryValue* found = m_hive->value(path, name);
        return found ? std::optional(*found) : std::nullopt;
    }
    std::optional<RegistryKeyInfo> header(std::u16string_view path) const override { return m_hive->header(path); }
    bool hasValues(std::u16string_view path) const override { return !m_hive->values(path).empty(); }
    std::optional<std::size_t> positionOf(std::u16string_view path, std::u16string_view name) const override
    {
        return m_hive->positionOf(path, name);
    }
    bool keepsPlaces() const override { return true; }

private:
    std::shared_ptr<const Hive> m_hive;
};

class HiveEdit final : public RegistryEdit {
public:
    explicit HiveEdit(Hive& hive)
        : m_hive(hive)
    {
    }

    bool hasKey(std::u16string_view path) const override { return m_hive.hasKey(path); }
    std::vector<std::u16string> subkeys(std::u16string_view path) const override { return m_hive.subkeys(path); }
    std::vector<RegistryValue> values(std::u16string_view path) const override { return m_hive.values(path); }
    std::optional<RegistryValue> value(std::u16string_view path, std::u16string_view name) const override
    {
        const RegistryValue* found = m_hive.value(path, name);
        return found ? std::optional(*found) : std::nullopt;
    }
    bool hasValues(std::u16string_view path) const override { return !m_hive.values(path).empty(); }
    std::optional<std::size_t> positionOf(std::u16string_view path, std::u16string_view name) const override
    {
        return m_hive.positionOf(path, name);
    }
    bool keepsPlaces() const override { return true; }
    bool setValue(std::u16string_view path, RegistryValue value, std::size_t position) override
    {
        return m_hive.setValue(path, std::move(value), position);
    }
    bool deleteValue(std::u16string_view path, std::u16string_view name) override { return m_hive.deleteValue(path, name); }
    bool createKey(std::u16string_view path) override
    {
        return m_hive.createKey(path) != RegistryFile::CreateResult::Invalid;
    }
    bool deleteKey(std::u16string_view path) override
    {
        return m_hive.deleteKey(path) == RegistryFile::DeleteResult::Deleted;
    }

private:
    Hive& m_hive;
};

} // namespace machine
