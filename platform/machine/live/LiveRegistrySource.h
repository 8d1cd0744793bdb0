#pragma once

// A registry file of a Wine prefix whose server runs, read and changed through that server (see
// LiveRegistry): it holds the registry in memory and writes its files over anything else. The keys
// a reader names are exported; a change is made to them and what it altered goes back in one
// import, ordered so that a failure or a kill midway leaves every value at least once: keys made
// and values set first, then values and keys deleted.

#include "machine/live/LiveRegistry.h"
#include "machine/registry/RegistrySource.h"

namespace machine {

class LiveRegistrySource final : public RegistrySource {
public:
    // `root`: the server's name of the file's root ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER");
    // `file`: the registry file the server keeps it in.
    LiveRegistrySource(LiveRegistry live, std::u16string root, std::filesystem::path file);

    const std::filesystem::path& file() const override { return m_file; }
    std::shared_ptr<const RegistryKeys> read(const std::vector<std::u16string>& keys, Outcome& outcome) override;
    std::optional<std::string> writeRefusal() override { return std::nullopt; }
    Outcome update(const std::vector<std::u16string>& keys, const std::function<bool(RegistryEdit&)>& change,
                   const std::function<bool()>& beforeWrite = {}) override;

    // What a change altered, as the import makes it (full paths), in the order above.
    static std::vector<RegeditChange> differences(const RegistryFile& before, const RegistryFile& after,
                                                  std::u16string_view root, const std::vector<std::u16string>& keys);

private:
    std::optional<RegistryFile> fetch(const std::vector<std::u16string>& keys, Outcome& outcome) const;
    std::u16string fullPath(std::u16string_view key) const;
    std::string unanswered() const;

    LiveRegistry m_live;
    std::u16string m_root;
    std::filesystem::path m_file;
};

} // namespace machine
