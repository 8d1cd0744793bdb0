// What undo would take back: the newest change of the machine not taken back yet, named as a
// front end shows it before it asks for the undo.

#include "machine/startup/Operations.h"

#include "machine/paths/PathMapping.h"
#include "machine/registry/RegistryText.h"
#include "machine/startup/JournalHistory.h"

#include <algorithm>

namespace machine::startup {

using namespace changes;
using Kind = StartupSet::LastChange::Kind;

namespace {

std::string fileName(const std::filesystem::path& file) { return hostNameToWindows(file.filename().string()); }

class Naming {
public:
    explicit Naming(OpenedMachine& machine)
        : m_machine(machine)
    {
    }

    std::pair<Kind, std::string> operator()(const ValueRemoved& c) const { return { Kind::Removed, c.name }; }
    std::pair<Kind, std::string> operator()(const FileRemoved& c) const { return { Kind::Removed, fileName(c.file) }; }
    std::pair<Kind, std::string> operator()(const ValueAdded& c) const { return { Kind::Added, c.name }; }
    std::pair<Kind, std::string> operator()(const FileAdded& c) const { return { Kind::Added, fileName(c.file) }; }
    // A move into our own Disabled key, or into the folders of disabled files, is a disable.
    std::pair<Kind, std::string> operator()(const ValueMoved& c) const
    {
        Result<MachineFile*> file = m_machine.fileNamed(c.registryFile);
        if (!file)
            return { Kind::Unknown, c.name };
        const std::u16string to = registry_text::toUtf16(c.to), own = (*file)->ownDisabledKey();
        const bool below = to.size() > own.size() && to[own.size()] == u'\\'
                           && registry_text::equalFolded(std::u16string_view(to).substr(0, own.size()), own);
        return { below ? Kind::Disabled : Kind::Enabled, c.name };
    }
    std::pair<Kind, std::string> operator()(const FileMoved& c) const
    {
        const std::filesystem::path relative = c.to.lexically_relative(m_machine.disabledTop());
        const bool below = !relative.empty() && *relative.begin() != "..";
        return { below ? Kind::Disabled : Kind::Enabled, fileName(c.from) };
    }
    std::pair<Kind, std::string> operator()(const Undone&) const { return { Kind::Unknown, {} }; }
    std::pair<Kind, std::string> operator()(const ChangeGroup&) const { return { Kind::Unknown, {} }; }

private:
    OpenedMachine& m_machine;
};

} // namespace

std::optional<StartupSet::LastChange> describeLastChange(OpenedMachine& machine)
{
    const JournalHistory history(machine.root().folder());
    std::optional<JournalHistory::Pending> pending = history.newest();
    if (!pending)
        return std::nullopt;
    StartupSet::LastChange change { Kind::Unknown, {} };
    // Oldest first, as the command named them.
    for (auto part = pending->parts.rbegin(); part != pending->parts.rend(); ++part) {
        if (!(*part)->decoded.change)
            return StartupSet::LastChange { Kind::Unknown, {} };
        auto [kind, name] = std::visit(Naming(machine), *(*part)->decoded.change);
        if (part != pending->parts.rbegin() && kind != change.kind)
            kind = Kind::Unknown;
        change.kind = kind;
        change.names.push_back(std::move(name));
    }
    return change;
}

} // namespace machine::startup
