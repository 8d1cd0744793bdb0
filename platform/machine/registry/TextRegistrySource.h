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

    // The fastest source of the registry functions: every key file is this process's one parse.
    std::shared_ptr<const RegistryFile> keyFile(std::u16string_view path, bool fresh, Outcome& outcome) override;
    bool writableAt(std::u16string_view path) override;
    VolatileKeys* volatileKeys() override;
    Outcome removeValue(std::u16string_view path, std::u16string_view name, Removal& removal,
                        const RegistryFile* seenIn = nullptr, const RegistryFile::Key* seen = nullptr) override;
    Outcome flush() override;
    // Whether removals wait for flush().
    bool holdsRemovals() const;
    // writeRefusal() without the look for a server, for a caller that has just looked.
    std::optional<std::string> fileRefusal() const;

private:
    RegistryStore& store() const { return m_store; }
    // Counts a parse the store took in since the last look: the handles' files are then behind.
    void follow();

    std::filesystem::path m_file;
    Reading m_reading;
    RegistryStore& m_store;
    // The parse last seen, told apart by its address: whoever holds a file handed out at the
    // present count keeps it alive, so a later parse can take its address only once none does.
    const RegistryFile* m_seen = nullptr;
};

} // namespace machine
