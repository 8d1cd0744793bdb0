#include "machine/startup/StartupSet.h"

#include "machine/startup/HalfDoneMoves.h"
#include "machine/startup/Operations.h"

#include "machine/files/FileStamp.h"
#include "machine/journal/RemovalJournal.h"
#include "machine/live/ServerHolder.h"

#include <sys/stat.h>

namespace machine::startup {

// The journal's files as last read for lastChange(), and what it found.
struct StartupSet::JournalLook {
    FileStamp journal, older;
    std::optional<LastChange> change;
};

namespace {

FileStamp stampOf(const std::filesystem::path& file)
{
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? FileStamp::of(info) : FileStamp {};
}

} // namespace

StartupSet::StartupSet(const std::filesystem::path& folder, Reading reading)
    : m_machine(OpenedMachine::open(folder, reading == Reading::Once))
{
}

StartupSet::~StartupSet() = default;
StartupSet::StartupSet(StartupSet&&) noexcept = default;
StartupSet& StartupSet::operator=(StartupSet&&) noexcept = default;

MachineKind StartupSet::kind() const { return m_machine->kind(); }

const std::filesystem::path& StartupSet::folder() const { return m_machine->root().folder(); }

std::vector<EntryName> StartupSet::places() { return placesOf(*m_machine); }

Result<StartupSet::Listing> StartupSet::list()
{
    m_machine->forget();
    return listEntries(*m_machine);
}

Result<StartupSet::Listing> StartupSet::list(const EntryName& place)
{
    m_machine->forget();
    return listEntries(*m_machine, &place);
}

Result<StartupSet::Done> StartupSet::add(const EntryName& entry, const std::string& command)
{
    m_machine->forget();
    return addEntry(*m_machine, entry, command);
}

Result<StartupSet::Done> StartupSet::remove(const std::vector<EntryName>& entries)
{
    m_machine->forget();
    settleHalfDoneMoves(*m_machine);
    return removeEntries(*m_machine, entries);
}

Result<StartupSet::Done> StartupSet::setEnabled(const std::vector<EntryName>& entries, bool enabled)
{
    m_machine->forget();
    settleHalfDoneMoves(*m_machine);
    return setEntriesEnabled(*m_machine, entries, enabled);
}

Result<std::vector<std::string>> StartupSet::undo()
{
    m_machine->forget();
    settleHalfDoneMoves(*m_machine);
    return undoLastChange(*m_machine);
}

std::optional<StartupSet::LastChange> StartupSet::lastChange()
{
    const RemovalJournal journal;
    const FileStamp now = stampOf(journal.file()), older = stampOf(journal.olderFile());
    if (!m_journalLook || m_journalLook->journal != now || m_journalLook->older != older)
        m_journalLook = std::make_unique<JournalLook>(JournalLook { now, older, describeLastChange(*m_machine) });
    return m_journalLook->change;
}

std::optional<std::string> StartupSet::unreachableHolder() const
{
    if (kind() != MachineKind::WinePrefix)
        return std::nullopt;
    std::optional<ServerHolder> holder = serverHolder(folder());
    if (!holder || holder->server.reachable())
        return std::nullopt;
    return whoHolds(*holder);
}

std::optional<std::filesystem::path> currentMachineFolder()
{
    const MachineRoot* root = MachineRoot::current();
    return root ? std::optional(root->folder()) : std::nullopt;
}

std::string noEntry(const OpenedMachine& machine, const EntryName& entry, const MachineFile* file)
{
    std::string text = "no entry " + entry.reference();
    if (std::optional<std::string> damage = file ? machine.damageOf(*file) : std::nullopt)
        text += " (" + *damage + ")";
    return text;
}

Failure partlyDone(const StartupSet::Done& done, const std::string& reason)
{
    if (done.entries.empty())
        return Failure{ reason };
    std::string made;
    for (const std::string& entry : done.entries)
        made += (made.empty() ? "" : ", ") + entry;
    return Failure{ reason + " (" + done.action + " all the same: " + made + ")" };
}

Status statusOf(const RegistrySource::Outcome& outcome, const std::string& declined)
{
    if (outcome.ok())
        return success();
    if (outcome.status == RegistrySource::Status::Declined)
        return Failure{ declined.empty() ? "the change was not made" : declined };
    return Failure{ outcome.reason };
}

} // namespace machine::startup
