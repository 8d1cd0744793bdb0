#pragma once

// A machine's changes as the journal holds them, and the newest one not taken back yet: the change
// undo takes back, and the one a front end names before it does.

#include "machine/journal/ChangeRecords.h"
#include "machine/journal/JournalRecord.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace machine::startup {

struct JournalledPart {
    const JournalRecord* record = nullptr;
    changes::Decoded decoded;
};

class JournalHistory {
public:
    // The records of the machine at `root`, as the journal holds them now.
    explicit JournalHistory(const std::filesystem::path& root);
    JournalHistory(const JournalHistory&) = delete;
    JournalHistory& operator=(const JournalHistory&) = delete;

    struct Pending {
        const JournalledPart* whole = nullptr;     // the record that stands for the change (a group's own)
        std::vector<const JournalledPart*> parts; // what is taken back, newest first
    };
    // The newest change not taken back. A group none of whose members is left is passed over, and
    // `passedOver` hears of it (undo marks it taken back, so that it is not looked at again).
    std::optional<Pending> newest(const std::function<void(const JournalRecord&)>& passedOver = {}) const;

private:
    std::vector<JournalRecord> m_records;
    std::vector<JournalledPart> m_parts;
    std::set<std::string> m_undone;
    std::map<std::string, std::size_t> m_byId;
};

} // namespace machine::startup
