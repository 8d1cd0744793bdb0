#pragma once

// HKEY_LOCAL_MACHINE of an offline Windows installation as one registry source: its subkeys
// SOFTWARE and, where the installation has one, SYSTEM are those hives (see HiveRegistrySource);
// it has no other key and no value of its own, and nothing can be made beside them. A removed
// value is kept in the journal, with its place among the key's values, before the hive is written.

#include "machine/hive/HiveRegistrySource.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace machine {

class WindowsInstallation;

class MachineHivesSource final : public RegistrySource {
public:
    explicit MachineHivesSource(const WindowsInstallation& windows);

    const std::filesystem::path& file() const override { return m_hives.front().source.file(); }
    std::shared_ptr<const RegistryKeys> read(const std::vector<std::u16string>& keys, Outcome& outcome) override;
    std::optional<std::string> writeRefusal() override { return m_hives.front().source.writeRefusal(); }
    // The keys must lie in one hive.
    Outcome update(const std::vector<std::u16string>& keys, const std::function<bool(RegistryEdit&)>& change,
                   const std::function<bool()>& beforeWrite = {}) override;

    bool writableAt(std::u16string_view path) override;
    Outcome removeValue(std::u16string_view path, std::u16string_view name, Removal& removal,
                        const RegistryFile* seenIn = nullptr, const RegistryFile::Key* seen = nullptr) override;

    struct Mounted {
        std::u16string name; // as the machine key lists it
        HiveRegistrySource source;
    };

private:
    // The hive that holds `path`, with the path inside it; null for the root and the keys of no hive.
    Mounted* hiveOf(std::u16string_view path, std::u16string& inside);

    std::filesystem::path m_root;
    std::vector<Mounted> m_hives; // SOFTWARE first
};

} // namespace machine
