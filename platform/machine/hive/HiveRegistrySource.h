#pragma once

// A regf hive of an offline Windows installation as a registry source (see HiveStore): reads share
// this process's open hive until the file changes; a change is made under the hive's lock to the
// hive as it is on disk then, and replaces the file whole. Where Windows would take a changed hive
// for inconsistent, every change is refused with the reason.

#include "machine/registry/RegistrySource.h"

#include <filesystem>
#include <optional>

namespace machine {

class HiveStore;

class HiveRegistrySource final : public RegistrySource {
public:
    HiveRegistrySource(std::filesystem::path hive, std::optional<std::filesystem::path> hibernationFile);

    const std::filesystem::path& file() const override { return m_file; }
    std::shared_ptr<const RegistryKeys> read(const std::vector<std::u16string>& keys, Outcome& outcome) override;
    std::optional<std::string> writeRefusal() override;
    Outcome update(const std::vector<std::u16string>& keys, const std::function<bool(RegistryEdit&)>& change,
                   const std::function<bool()>& beforeWrite = {}) override;

private:
    HiveStore& store() const;

    std::filesystem::path m_file;
    std::optional<std::filesystem::path> m_hibernationFile;
};

} // namespace machine
