#include "Prefix.h"

#include "RegistryData.h"

#include "machine/PathMapping.h"
#include "machine/RegistryTypes.h"
#include "machine/WindowsDirectory.h"
#include "machine/WineServer.h"

#include <sys/stat.h>

namespace cli {

using machine::RegistryStore;

Prefix::Prefix(std::filesystem::path folder)
    : m_root(std::move(folder))
{
}

std::filesystem::path Prefix::hiveFile(Hive hive) const
{
    return folder() / (hive == Hive::Machine ? "system.reg" : "user.reg");
}

RegistryStore& Prefix::store(Hive hive)
{
    auto& slot = hive == Hive::Machine ? m_system : m_user;
    if (!slot)
        slot = std::make_unique<RegistryStore>(hiveFile(hive));
    return *slot;
}

std::shared_ptr<const machine::RegistryFile> Prefix::hive(Hive hive, std::string& error)
{
    RegistryStore& s = store(hive);
    RegistryStore::Status status;
    auto file = s.load(status);
    if (file || (status == RegistryStore::Status::Missing && hive == Hive::User))
        return file;
    if (status == RegistryStore::Status::Missing)
        error = folder().string() + " holds no system.reg: it is no Wine prefix";
    else
        error = "cannot read " + s.file().string() + (s.error().empty() ? "" : ": " + s.error());
    return nullptr;
}

bool Prefix::update(Hive hive, const std::function<bool(machine::RegistryFile&)>& change, std::string& error)
{
    RegistryStore& s = store(hive);
    bool changed = false;
    auto status = s.update([&](machine::RegistryFile& file) { return changed = change(file); });
    switch (status) {
    case RegistryStore::Status::Ok:
        return changed; // a change that declines says why in `error`
    case RegistryStore::Status::Missing:
        error = s.file().string() + " does not exist";
        break;
    case RegistryStore::Status::BadFile:
        error = "cannot read " + s.file().string() + (s.error().empty() ? "" : ": " + s.error());
        break;
    case RegistryStore::Status::AccessDenied:
        if (machine::WineServer::isRunning(folder()))
            error = "a Wine server is running for " + folder().string()
                + " and would write its own registry over this change; end it (WINEPREFIX=" + folder().string()
                + " wineserver -k) and try again";
        else
            error = "cannot write " + s.file().string();
        break;
    case RegistryStore::Status::WriteFailed:
        error = "writing " + s.file().string() + " failed";
        break;
    }
    return false;
}

std::string Prefix::windowsDirectory() const { return machine::windowsDirectory(m_root); }

std::string Prefix::windowsFolder(const Location& location)
{
    std::string ignored;
    auto file = hive(location.hive, ignored);
    if (auto named = textValue(file.get(), ShellFoldersKey, location.shellFolder); named && !named->empty())
        return *named;
    if (!location.defaultFolder.empty())
        return std::string(location.defaultFolder);
    // The folder the window shows, in a machine of our own.
    return windowsDirectory() + "\\Start Menu\\Programs\\StartUp";
}

std::optional<std::filesystem::path> Prefix::hostFolder(const Location& location)
{
    machine::ResolvedPath resolved = machine::resolveWindowsPath(windowsFolder(location), m_root);
    if (resolved.error != machine::PathError::None)
        return std::nullopt;
    return resolved.host;
}

std::u16string Prefix::disabledKey(const Location& location)
{
    std::u16string key = u"Software\\Pellomarch\\Disabled\\";
    for (char c : location.id)
        key += static_cast<char16_t>(c);
    return key;
}

std::filesystem::path Prefix::disabledFolder(const Location& location) const
{
    return folder() / "pellomarch-disabled" / std::string(location.id);
}

bool Prefix::fileExists(std::string_view windowsPath) const
{
    machine::ResolvedPath resolved = machine::resolveWindowsPath(windowsPath, m_root);
    struct stat info {};
    return resolved.error == machine::PathError::None && resolved.exists && ::stat(resolved.host.c_str(), &info) == 0
        && !S_ISDIR(info.st_mode);
}

std::optional<std::string> textValue(const machine::RegistryFile* file, std::u16string_view key, std::u16string_view name)
{
    if (!file)
        return std::nullopt;
    std::optional<machine::RegistryValue> value = file->value(key, name);
    if (!value || (value->type != machine::REG_SZ && value->type != machine::REG_EXPAND_SZ))
        return std::nullopt;
    return commandOf(*value);
}

} // namespace cli
