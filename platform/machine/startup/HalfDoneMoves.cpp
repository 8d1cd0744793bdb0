#include "machine/startup/HalfDoneMoves.h"

#include "machine/journal/RemovalJournal.h"
#include "machine/registry/RegistryText.h"
#include "machine/startup/DisabledStore.h"

#include <set>

namespace machine::startup {

namespace text = registry_text;

namespace {

// A value found in a place and in its disabled store alike.
struct Twice {
    std::u16string live, kept;
    RegistryValue value;
};

// The deletion that settles it: from the key named.
struct Settling {
    std::u16string key, other, name;
};

std::vector<Twice> valuesFoundTwice(const OpenedMachine& machine, const MachineFile& file, const RegistryKeys& keys)
{
    std::vector<Twice> found;
    for (const Place& place : places(machine.kind())) {
        if (place.scope != file.scope || place.isFolder())
            continue;
        const std::u16string live = file.keyOf(place), kept = file.disabledKeyOf(place);
        for (const RegistryValue& stored : keys.values(kept))
            if (std::optional<RegistryValue> there = keys.value(live, stored.name); there && there->type == stored.type && there->data == stored.data)
                found.push_back({ live, kept, stored });
    }
    return found;
}

class MoveRecords {
public:
    explicit MoveRecords(const std::filesystem::path& root)
    {
        for (const JournalRecord& record : RemovalJournal().records(root)) {
            changes::Decoded decoded = changes::decode(record);
            if (!decoded.change)
                continue;
            if (const auto* mark = std::get_if<changes::Undone>(&*decoded.change))
                m_undone.insert(mark->id);
            else if (const auto* move = std::get_if<changes::ValueMoved>(&*decoded.change))
                m_moves.push_back({ record.id, *move });
        }
    }

    // The newest move of `twice` between its two keys, as the deletion that settles it.
    std::optional<Settling> settling(const MachineFile& file, const Twice& twice) const
    {
        for (auto it = m_moves.rbegin(); it != m_moves.rend(); ++it) {
            const changes::ValueMoved& move = it->second;
            const std::u16string from = text::toUtf16(move.from), to = text::toUtf16(move.to);
            const bool ways = (text::equalFolded(from, twice.live) && text::equalFolded(to, twice.kept))
                              || (text::equalFolded(from, twice.kept) && text::equalFolded(to, twice.live));
            if (move.registryFile != file.journalName || !ways || !text::equalFolded(text::toUtf16(move.name), twice.value.name))
                continue;
            if (move.type && (*move.type != twice.value.type || move.data != twice.value.data))
                return std::nullopt;
            if (m_undone.count(it->first))
                return Settling{ to, from, twice.value.name };
            return Settling{ from, to, twice.value.name };
        }
        return std::nullopt;
    }

private:
    std::set<std::string> m_undone;
    std::vector<std::pair<std::string, changes::ValueMoved>> m_moves;
};

void settleFile(OpenedMachine& machine, MachineFile& file, std::optional<MoveRecords>& records)
{
    Result<std::shared_ptr<const RegistryKeys>> keys = machine.read(file);
    if (!keys)
        return;
    const std::vector<Twice> twice = valuesFoundTwice(machine, file, **keys);
    if (twice.empty())
        return;
    if (!records)
        records.emplace(machine.root().folder());
    std::vector<Settling> settlings;
    for (const Twice& value : twice)
        if (std::optional<Settling> settling = records->settling(file, value))
            settlings.push_back(std::move(*settling));
    if (settlings.empty())
        return;
    file.source->update(machine.keysOf(file), [&](RegistryEdit& edit) {
        bool changed = false;
        for (const Settling& settling : settlings) {
            // Still twice, as it was found.
            std::optional<RegistryValue> here = edit.value(settling.key, settling.name), there = edit.value(settling.other, settling.name);
            if (!here || !there || here->type != there->type || here->data != there->data || !edit.deleteValue(settling.key, settling.name))
                continue;
            pruneEmptyKeys(edit, settling.key, file.ownKey());
            changed = true;
        }
        return changed;
    });
    machine.forget();
}

} // namespace

void settleHalfDoneMoves(OpenedMachine& machine)
{
    if (machine.kind() != MachineKind::WinePrefix)
        return;
    std::optional<MoveRecords> records;
    for (const Owner& owner : machine.owners())
        for (MachineFile* file : owner.files)
            settleFile(machine, *file, records);
}

} // namespace machine::startup
