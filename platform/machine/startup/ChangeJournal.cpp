#include "machine/startup/ChangeJournal.h"

#include "machine/journal/RemovalJournal.h"


namespace machine::startup {

namespace {

Status appendBatch(const std::filesystem::path& root, const std::vector<changes::Change>& records, std::vector<std::string>* ids)
{
    JournalBatch batch;
    for (const changes::Change& change : records) {
        JournalRecord record = changes::encode(change, root);
        batch.add(record);
        if (ids)
            ids->push_back(record.id);
    }
    RemovalJournal journal;
    if (journal.file().empty())
        return Failure{ "no journal can be kept (neither XDG_STATE_HOME nor HOME is set), so that undo could not take the change back; nothing was changed" };
    if (!journal.append(batch))
        return Failure{ "the journal " + journal.file().string() + " cannot be written (" + journal.problem()
                        + "), so that undo could not take the change back; nothing was changed" };
    return success();
}

} // namespace

ChangeJournal::ChangeJournal(std::filesystem::path root)
    : m_root(std::move(root))
{
}

ChangeJournal::~ChangeJournal()
{
    if (m_kept.size() > 1)
        appendAlone(m_root, changes::ChangeGroup{ m_kept });
}

Status ChangeJournal::append(const std::vector<changes::Change>& records)
{
    const std::size_t before = m_kept.size();
    Status appended = appendBatch(m_root, records, &m_kept);
    if (!appended)
        m_kept.resize(before);
    m_lastCount = m_kept.size() - before;
    return appended;
}

void ChangeJournal::cancelLast()
{
    std::vector<changes::Change> undone;
    for (std::size_t i = m_kept.size() - m_lastCount; i < m_kept.size(); ++i)
        undone.push_back(changes::Undone{ m_kept[i] });
    m_kept.resize(m_kept.size() - m_lastCount);
    m_lastCount = 0;
    if (!undone.empty())
        appendBatch(m_root, undone, nullptr);
}

Status ChangeJournal::appendAlone(const std::filesystem::path& root, const changes::Change& record)
{
    return appendBatch(root, { record }, nullptr);
}

} // namespace machine::startup
