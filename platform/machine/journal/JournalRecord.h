#pragma once

// One line of the journal as it is stored: the parts every record has, and its kind's fields as
// texts (see ChangeRecords for what each kind holds).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace machine {

struct JournalRecord {
    std::string id;   // unique; given by append (or by JournalBatch::add)
    std::int64_t time = 0; // unix seconds; given with the id
    std::filesystem::path root;
    std::string kind;
    std::vector<std::string> fields;
    std::vector<std::uint8_t> data;
};

} // namespace machine
