#pragma once

// Wine's registry text file on disk as a registry source (see RegistryStore): reads share this
// process's kept parse of the file, and a change is made under the file's lock to the file as it
// is on disk then.

#include "machine/registry/RegistrySource.h"

namespace machine {

class RegistryStore;

class TextRegistrySource final : public RegistrySource {
public:
    // How reads are made: from this process's kept parse (a program that reads again and again),
    // or once for the keys asked (a command that ends soon; see FewKeysReading).
    enum class Reading { Kept, Once };

    explicit TextRegistrySource(std::filesystem::path file, Reading reading = Reading::Kept);

    const std::filesystem::path& file() const override { return m_file; }
    std::shared_ptr<const RegistryKeys> read(const std::vector<std::u16string>& keys, Outcome& outcome) override;
    std::optional<std::string> writeRefusal() override;
    Outcome update(const std::vector<std::u16string>& keys, const std::function<bool(RegistryEdit&)>& change,
                   const std::function<bool()>& beforeWrite = {}) override;

private:
    RegistryStore& store() const;

    std::filesystem::path m_file;
    Reading m_reading;
};

} // namespace machine
