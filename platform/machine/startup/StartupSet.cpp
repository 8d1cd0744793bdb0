#include "machine/startup/StartupSet.h"

#include "machine/startup/HalfDoneMoves.h"
#include "machine/startup/Operations.h"

namespace machine::startup {

StartupSet::StartupSet(const std::filesystem::path& folder, Reading reading)
    : m_machine(OpenedMachine::open(folder, reading == Reading::Once))
{
}

StartupSet::~StartupSet() = default;
StartupSet::StartupSet(StartupSet&&) noexcept = default;
StartupSet& StartupSet::operator=(StartupSet&&) noexcept = default;

MachineKind StartupSet::kind() const { return m_machine->kind(); }

const std::filesystem::path& StartupSet::folder() const { return m_machine->root().folder(); }

Result<StartupSet::Listing> StartupSet::list()
{
    m_machine->forget();
    return listEntries(*m_machine);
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
