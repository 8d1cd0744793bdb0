#pragma once

// The registry of a running Wine server, reached under that server's own Wine: through our helper
// (see RegistryHelper), one process for many keys and changes, or where it cannot be run, through
// Wine's registry tool, one export to read a key and one import to change keys. While a server
// runs it holds the registry in memory and writes its files over anything else, so it is the only
// place to read and write.

#include "machine/live/RegeditText.h"
#include "machine/registry/RegistryFile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace machine {

class RegistryHelper;
struct CommandResult;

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
    // Several keys at once: a status for each, and in `keys` each key found.
    std::vector<Status> read(const std::vector<std::u16string>& paths, std::vector<Key>& keys) const;
    // Makes `changes` (full paths) in order, stopping at the first that fails (the helper), or in
    // one import followed by a read of the keys they touch to be sure (Wine's tool).
    Status apply(const std::vector<RegeditChange>& changes) const;

    const std::filesystem::path& wine() const { return m_wine; }

private:
    LiveRegistry(std::filesystem::path prefix, std::filesystem::path wine, std::filesystem::path temporaryFolder, pid_t server)
        : m_prefix(std::move(prefix))
        , m_wine(std::move(wine))
        , m_temporaryFolder(std::move(temporaryFolder))
        , m_server(server)
    {
    }
    struct Exchange;
    std::vector<std::pair<std::string, std::string>> environment() const;
    static Status statusOf(const CommandResult& result);
    Status run(std::vector<std::string> arguments, Exchange& exchange) const;
    std::vector<Status> exportKeys(const std::vector<std::u16string>& paths, std::vector<Key>& keys) const;
    static Status exported(std::u16string_view path, const CommandResult& result, const std::filesystem::path& file,
                           std::vector<RegeditKey>& sections);
    Status import(const std::vector<RegeditChange>& changes) const;
    Status confirm(const std::vector<RegeditChange>& changes) const;
    // The helper for this server; null where it cannot be run.
    RegistryHelper* helper() const;

    std::filesystem::path m_prefix;
    std::filesystem::path m_wine;
    std::filesystem::path m_temporaryFolder; // the TMPDIR under which our Wine finds that server
    pid_t m_server = 0;
    mutable std::shared_ptr<RegistryHelper> m_helper;
};

} // namespace machine
