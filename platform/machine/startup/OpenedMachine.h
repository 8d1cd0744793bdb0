#pragma once

// A machine as the startup set's operations see it, a Wine prefix (or a machine of our own) or an
// offline Windows installation: the registry files that hold its places, each a registry source,
// the folders of its folder places, and where its disabled entries wait. The operations are
// written once against this; what differs between the two kinds of machine is here.

#include "machine/paths/Junctions.h"
#include "machine/registry/RegistrySource.h"
#include "machine/root/MachineRoot.h"
#include "machine/startup/Entry.h"
#include "machine/startup/Outcome.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace machine::startup {

// One registry file of the machine that holds places.
struct MachineFile {
    // Its path below the root, as the journal names it: "system.reg", "Users/bob/NTUSER.DAT".
    std::string journalName;
    Scope scope = Scope::Machine;
    std::string profile; // of a user's hive of an offline Windows; else empty
    bool rootIsSoftware = false; // the SOFTWARE hive, whose root is HKLM\Software
    bool mayBeMissing = false;   // a prefix's user.reg: missing, it holds nothing
    // A regf hive: it keeps the places of values, and every key is known to it. A prefix's file
    // may be read through a running server, which is asked for the keys read only.
    bool hive = false;
    std::unique_ptr<RegistrySource> source;

    // The place's key and the key of its disabled entries in this file.
    std::u16string keyOf(const Place& place) const { return keyPath(place, rootIsSoftware); }
    std::u16string disabledKeyOf(const Place& place) const { return disabledKeyPath(place, rootIsSoftware); }
    // The key below which everything is this program's own: Software\Pellomarch.
    std::u16string ownKey() const;
    // Its Disabled key, above each place's.
    std::u16string ownDisabledKey() const;
};

// The files and folder places of one owner: the machine's, or one profile's of an offline Windows
// (a Wine prefix's one user shares the machine's owner).
struct Owner {
    std::string profile;
    std::vector<MachineFile*> files;
};

class OpenedMachine {
public:
    virtual ~OpenedMachine() = default;
    // The machine in `folder`, as it is there now; `readOnce`: its text files read once for the
    // keys asked (see StartupSet::Reading).
    static std::unique_ptr<OpenedMachine> open(const std::filesystem::path& folder, bool readOnce);

    const MachineRoot& root() const { return m_root; }
    virtual MachineKind kind() const = 0;
    // In the order in which their places are listed.
    virtual std::vector<Owner> owners() = 0;

    // The file that holds a registry place (of the profile named, on an offline Windows).
    virtual Result<MachineFile*> fileOf(const EntryName& place) = 0;
    // The file a journal record names; only the machine's own files are taken.
    virtual Result<MachineFile*> fileNamed(const std::string& journalName) = 0;

    // The folder of a folder place, which need not exist; with `make`, it and its missing parents
    // are made, the first one made given in `made`.
    virtual Result<MachineFolder> folderOf(const EntryName& place, bool make, std::filesystem::path* made = nullptr) = 0;
    // Where the disabled files of a folder place wait, off the folders the system reads.
    virtual std::filesystem::path disabledFolder(const EntryName& place) const = 0;
    // The folders of ours below which disabled files wait, that go again once empty.
    virtual std::filesystem::path disabledTop() const = 0;
    // Why no file in `folder` may be changed now; nullopt where it may.
    virtual std::optional<std::string> fileRefusal(const std::filesystem::path& folder) const;

    // What the reads of `file` found damaged, naming the file (a hive's key whose subkeys cannot be
    // listed, so that keys below it may be missing from them); nullopt where nothing was.
    virtual std::optional<std::string> damageOf(const MachineFile& file) const;

    // The text type besides REG_SZ that the system starts (REG_EXPAND_SZ on Windows); 0 for none.
    virtual std::uint32_t alsoStartable() const = 0;
    // The folders searched for a bare program name, after the Windows folder and its system32.
    virtual std::string searchPath() = 0;

    const std::string& windowsDirectory() const;
    // Whether a Windows path names an existing file (not a folder) through the machine's drives.
    bool fileExists(std::string_view windowsPath) const;

    // The keys of `file` that the startup set reads and changes: every place's, their disabled
    // entries', our own key's, and what a file of that scope adds (Shell Folders, Environment).
    std::vector<std::u16string> keysOf(const MachineFile& file) const;
    // The file's keys as they are now, read once until forget(); an error names the file.
    Result<std::shared_ptr<const RegistryKeys>> read(MachineFile& file);
    // The file of a registry place and its keys.
    struct PlaceKeys {
        MachineFile* file = nullptr;
        std::shared_ptr<const RegistryKeys> keys;
    };
    Result<PlaceKeys> readPlace(const EntryName& place);
    // Notes the reads gave (the file shown as last saved while a server holds newer data, say).
    const std::vector<std::string>& notes() const { return m_notes; }
    void forget();

protected:
    explicit OpenedMachine(MachineRoot root)
        : m_root(std::move(root))
    {
    }
    // What a file of this scope is read for besides the places.
    virtual std::vector<std::u16string> extraKeys(const MachineFile& file) const = 0;

    MachineRoot m_root;

private:
    mutable std::string m_windowsDirectory;
    std::vector<std::pair<const MachineFile*, std::shared_ptr<const RegistryKeys>>> m_read;
    std::vector<std::string> m_notes;
};

} // namespace machine::startup
