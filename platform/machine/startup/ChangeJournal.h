#pragma once

// The journal records of one command's change, each on disk before the part of the change it keeps
// is made: a change whose record cannot be written is not made. A part that fails after its record
// was written gets that record marked taken back, so that undo does not try to take back what
// never happened; a command that made more than one record closes with a group of them, which undo
// takes back whole.

#include "machine/journal/ChangeRecords.h"
#include "machine/startup/Outcome.h"

#include <filesystem>
#include <string>
#include <vector>

namespace machine::startup {

class ChangeJournal {
public:
    explicit ChangeJournal(std::filesystem::path root);
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;
    // Closes the group.
    ~ChangeJournal();

    // Appends the records with one flush; the reason, naming the journal, where it cannot.
    Status append(const std::vector<changes::Change>& records);
    // The part whose records were appended last was not made after all.
    void cancelLast();
    // The ids of the records appended and not cancelled.
    const std::vector<std::string>& kept() const { return m_kept; }

    // Appends a record that stands alone (an undo's mark), whatever the group.
    static Status appendAlone(const std::filesystem::path& root, const changes::Change& record);

private:
    std::filesystem::path m_root;
    std::vector<std::string> m_kept;
    std::size_t m_lastCount = 0;
};

} // namespace machine::startup
