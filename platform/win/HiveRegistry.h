#pragma once

// HKEY_LOCAL_MACHINE of an offline Windows installation: its subkeys SOFTWARE and, where the
// installation has one, SYSTEM are those hives (machine::HiveStore); it has no other key and no
// value of its own. HKEY_CLASSES_ROOT is its SOFTWARE\Classes, for reading only: the only changes
// written to someone's Windows are the ones the user asks for. Private to platform/win.

#include "win/RegistryBackend.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace machine {
class Hive;
class HiveStore;
class WindowsInstallation;
} // namespace machine

namespace win_registry {

class HiveRegistry : public RegistryBackend {
public:
    enum class Access { ReadWrite, ReadOnly };
    HiveRegistry(const machine::WindowsInstallation& windows, Access access);

    LONG read(std::u16string_view path, BackendKey& key) override;
    bool writable(std::u16string_view path) override;
    LONG createKey(std::u16string_view path, bool& created) override;
    LONG setValue(std::u16string_view path, machine::RegistryValue value) override;
    LONG deleteValue(std::u16string_view path, std::u16string_view name) override;
    LONG deleteKey(std::u16string_view path) override;

private:
    // The hive that holds `path` and the path within it; null for the root and for keys of no hive.
    machine::HiveStore* hiveOf(std::u16string_view path, std::u16string& inside) const;
    LONG change(std::u16string_view path, const std::function<LONG(machine::Hive&, const std::u16string&)>& edit);

    std::filesystem::path m_root;
    std::filesystem::path m_software;
    std::optional<std::filesystem::path> m_system;
    std::optional<std::filesystem::path> m_hibernationFile;
    Access m_access;
};

} // namespace win_registry
