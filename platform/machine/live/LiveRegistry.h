#pragma once

// The registry of a running Wine server, reached through the registry tool of that server's own
// Wine: one export to read a key, one import to change it. While a server runs it holds the
// registry in memory and writes its files over anything else, so it is the only place to read
// and write.

#include "machine/live/RegeditText.h"
#include "machine/registry/RegistryFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace machine {

class LiveRegistry {
public:
    enum class Status {
        Ok,
        NotFound, // Wine ran and has no such key
        Refused,  // Wine ran and answered with an error
        Failed,   // Wine could not be run, or did not end in time, or answered nothing readable
    };

    struct Key {
        std::vector<RegistryValue> values;    // in the server's order
        std::vector<std::u16string> subkeys; // direct subkeys, in the server's order
    };

    // The registry of the server that runs for `prefix` now; nullopt when none runs, it cannot be
    // reached from here, or its Wine cannot be found.
    static std::optional<LiveRegistry> connect(const std::filesystem::path& prefix);

    // A key by its full path ("HKEY_LOCAL_MACHINE\Software\...").
    Status read(std::u16string_view path, Key& key) const;
    // Makes `changes` (full paths) in one import, then reads the keys they touch to be sure.
    Status apply(const std::vector<RegeditChange>& changes) const;

    const std::filesystem::path& wine() const { return m_wine; }

private:
    LiveRegistry(std::filesystem::path prefix, std::filesystem::path wine, std::filesystem::path temporaryFolder)
        : m_prefix(std::move(prefix))
        , m_wine(std::move(wine))
        , m_temporaryFolder(std::move(temporaryFolder))
    {
    }
    struct Exchange;
    Status run(std::vector<std::string> arguments, Exchange& exchange) const;
    Status confirm(const std::vector<RegeditChange>& changes) const;

    std::filesystem::path m_prefix;
    std::filesystem::path m_wine;
    std::filesystem::path m_temporaryFolder; // the TMPDIR under which our Wine finds that server
};

} // namespace machine
