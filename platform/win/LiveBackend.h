#pragma once

// The registry of a running Wine server, as a backend of the Reg* functions: while a server runs
// for the machine it holds the registry in memory and writes its files over anything else, so
// keys are read and changed through that server's own Wine (machine::LiveRegistry). Where that
// Wine fails to answer, keys are read from the file as it stands and nothing may be written.
// Private to platform/win.

#include "win/RegistryBackend.h"

#include <filesystem>
#include <optional>
#include <string>

namespace machine {
class MachineRoot;
}

namespace win_registry {

class LiveBackend : public RegistryBackend {
public:
    // `root`: the server's name of the predefined key ("HKEY_LOCAL_MACHINE"); `file`: the
    // registry file behind it.
    LiveBackend(std::filesystem::path prefix, std::u16string root, std::filesystem::path file);

    LONG read(std::u16string_view path, BackendKey& key) override;
    bool writable(std::u16string_view path) override;
    LONG createKey(std::u16string_view path, bool& created) override;
    LONG setValue(std::u16string_view path, machine::RegistryValue value) override;
    LONG deleteValue(std::u16string_view path, std::u16string_view name) override;
    LONG deleteKey(std::u16string_view path) override;

private:
    std::u16string fullPath(std::u16string_view path) const;
    LONG readFile(std::u16string_view path, BackendKey& key) const;

    std::filesystem::path m_prefix;
    std::u16string m_root;
    std::filesystem::path m_file;
    bool m_failed = false; // Wine did not answer once: from then on the file is read, not written
};

// The live backend of a predefined key, while a server runs for the machine and its Wine is found;
// nullopt otherwise, and then the machine's registry file serves the key.
std::optional<BackendRoot> liveBackendRoot(const machine::MachineRoot& root, HKEY predefined);

} // namespace win_registry
