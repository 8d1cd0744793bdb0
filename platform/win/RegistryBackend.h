#pragma once

// A registry that the Reg* functions reach beside the machine's own registry file (which
// Registry.cpp serves itself): an offline Windows installation's hives, a running Wine server.
// A backend reads and changes whole keys by their path below its root; BackendKeys gives it the
// Reg* functions' handles, rights, names and buffers. Private to platform/win.

#include "win/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {
struct RegistryValue; // machine/registry/RegistryFile.h, where these are used
}

namespace win_registry {

struct BackendKey {
    std::vector<machine::RegistryValue> values; // in the backend's order
    std::vector<std::u16string> subkeys;        // direct subkeys, in the backend's order
    std::u16string className;
    std::uint64_t written = 0;                  // FILETIME
};

class RegistryBackend {
public:
    virtual ~RegistryBackend() = default;

    // The key at `path`: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND where it does not exist, or why it
    // cannot be read.
    virtual LONG read(std::u16string_view path, BackendKey& key) = 0;
    // Whether changes at `path` may be made now (rights to write are granted only then).
    virtual bool writable(std::u16string_view path) = 0;

    // Changes, each made at once. ERROR_FILE_NOT_FOUND where the key (for deleteValue, the value)
    // does not exist; ERROR_ACCESS_DENIED where nothing may be written there.
    virtual LONG createKey(std::u16string_view path, bool& created) = 0;
    virtual LONG setValue(std::u16string_view path, machine::RegistryValue value) = 0;
    virtual LONG deleteValue(std::u16string_view path, std::u16string_view name) = 0;
    // Only a key without subkeys: ERROR_ACCESS_DENIED for one with them, as RegDeleteKey gives.
    virtual LONG deleteKey(std::u16string_view path) = 0;
};

// Where a predefined key leads for the current machine, when a backend serves it: the backend and
// the path of the predefined key there. A null backend: the key is nowhere on this machine (and
// must not fall through to the machine's registry file), so it cannot be opened.
struct BackendRoot {
    RegistryBackend* backend = nullptr;
    std::u16string path;
};
// nullopt where the machine's registry file serves `predefined` (or nothing does).
std::optional<BackendRoot> backendRoot(HKEY predefined);

} // namespace win_registry
