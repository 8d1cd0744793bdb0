#pragma once

// The startup set of one machine, for every front end: every entry a Wine prefix, a machine of our
// own or an offline Windows installation starts, enabled and disabled, and the changes a user asks
// for, each kept in the journal so that undo can take it back. Front ends only ask; the rules
// (places, folders, the running server, hives, the disabled store) are below this.
//
// Plain types only: a front end needs nothing else of the machine to use it.

#include "machine/startup/Entry.h"
#include "machine/startup/Outcome.h"
#include "machine/startup/Places.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace machine::startup {

class OpenedMachine;

class StartupSet {
public:
    // How a Wine prefix's registry files are read: kept by this process and read again only once
    // they change (a program that reads them again and again, or a command that changes them,
    // which reads a file whole for the change), or once for the keys asked (a command that only
    // reads and ends soon: no copy of a file of megabytes is made).
    enum class Reading { Kept, Once };

    // The machine in `folder`, a Wine prefix or an offline Windows installation, as it is now.
    explicit StartupSet(const std::filesystem::path& folder, Reading reading = Reading::Kept);
    ~StartupSet();
    StartupSet(StartupSet&&) noexcept;
    StartupSet& operator=(StartupSet&&) noexcept;

    MachineKind kind() const;
    const std::filesystem::path& folder() const;
    // Every place of the machine, each with the profile it belongs to (its name left empty), in
    // the order in which list() gives their entries.
    std::vector<EntryName> places();

    struct Listing {
        std::vector<Entry> entries; // in the order of the places table, each place's by name
        // A registry file that could not be read, of an offline Windows where that costs only its
        // own places (a profile's damaged NTUSER.DAT): one line each, naming it and why.
        std::vector<std::string> problems;
        // What a user should know of what was read (a file shown as last saved while a Wine
        // server that cannot be asked may hold newer data).
        std::vector<std::string> notes;
    };
    // Fails where a registry file of a Wine prefix cannot be read.
    Result<Listing> list();
    // The entries of one place (of the profile it names), read alone.
    Result<Listing> list(const EntryName& place);

    struct Done {
        std::string action;               // "added", "removed", "disabled", "enabled"
        std::vector<std::string> entries; // LOCATION/NAME of each entry changed
    };
    // A REG_SZ value NAME holding `command` in a registry place; in a folder place a link NAME
    // (".lnk" added where missing) to the program the command starts, with its arguments.
    Result<Done> add(const EntryName& entry, const std::string& command);
    // Every entry named is found before anything changes; the values of one registry file change
    // in one write, and the whole is one change for undo. A failure midway names what was done.
    Result<Done> remove(const std::vector<EntryName>& entries);
    Result<Done> setEnabled(const std::vector<EntryName>& entries, bool enabled);
    // Takes back the newest change not taken back yet, whole (an add, a remove, also one the
    // window made, a disable, an enable): a line for a person for each part it took back.
    Result<std::vector<std::string>> undo();

    // The change undo would take back, for a front end to name before it asks ("Undo Disable of
    // Updater"); the journal is read again only once it changed.
    struct LastChange {
        // Unknown: a record this program cannot name (damaged, or of a newer kind).
        enum class Kind { Added, Removed, Disabled, Enabled, Unknown };
        Kind kind = Kind::Unknown;
        std::vector<std::string> names; // of the entries changed, as the change named them
    };
    // nullopt where the journal holds no change to this machine that is not taken back.
    std::optional<LastChange> lastChange();

    // The program that holds a Wine prefix through a server this process cannot reach (one behind
    // a sandbox's own /tmp), told to a person: what is shown is then the files as last saved, the
    // program may hold newer data, and changes are refused until it ends. nullopt where none does.
    std::optional<std::string> unreachableHolder() const;

private:
    struct JournalLook;
    std::unique_ptr<OpenedMachine> m_machine;
    std::unique_ptr<JournalLook> m_journalLook;
};

// The folder of the machine this process's Windows functions work on, for a front end that uses
// both; nullopt where there is none.
std::optional<std::filesystem::path> currentMachineFolder();

} // namespace machine::startup
