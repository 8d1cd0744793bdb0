/*
 * Loads the journal of one root, decodes its records and finds the change undo would take next.
 * The constructor fills the parts, their index by id and the set of ids that Undone marks name.
 * newest() only reads these, so records written later need a new object.
 */
#include "machine/startup/JournalHistory.h"

#include "machine/journal/RemovalJournal.h"

namespace machine::startup {

using namespace changes;

JournalHistory::JournalHistory(const std::filesystem::path& root)
    : m_records(RemovalJournal().records(root))
{
    m_parts.reserve(m_records.size());
    for (const JournalRecord& record : m_records) {
        // The pointer stays good because m_records is not changed after construction and copying
        // is deleted.
        m_parts.push_back({ &record, decode(record) });
        m_byId[record.id] = m_parts.size() - 1;
        const std::optional<Change>& change = m_parts.back().decoded.change;
        if (const Undone* mark = change ? std::get_if<Undone>(&*change) : nullptr)
            m_undone.insert(mark->id);
    }
}

std::optional<JournalHistory::Pending> JournalHistory::newest(const std::function<void(const JournalRecord&)>& passedOver) const
{
    for (auto it = m_parts.rbegin(); it != m_parts.rend(); ++it) {
        const std::optional<Change>& change = it->decoded.change;
        if ((change && std::holds_alternative<Undone>(*change)) || m_undone.count(it->record->id))
            continue;
        // A record that did not decode is still returned, as a change of one part.
        Pending pending { &*it, { &*it } };
        // The parts of a group, newest first: a group is written after them.
        if (const ChangeGroup* group = change ? std::get_if<ChangeGroup>(&*change) : nullptr) {
            pending.parts.clear();
            // Members already undone or not in the journal are left out: of A, B, C with B undone,
            // the parts are C, A.
            for (auto member = group->members.rbegin(); member != group->members.rend(); ++member)
                if (auto found = m_byId.find(*member); found != m_byId.end() && !m_undone.count(*member))
                    pending.parts.push_back(&m_parts[found->second]);
            if (pending.parts.empty()) {
                if (passedOver)
                    passedOver(*it->record);
                continue;
            }
        }
        return pending;
    }
    return std::nullopt;
}

} // namespace machine::startup
