#pragma once

// A change of one registry file of the machine whose journal records are on disk before anything
// is written (see ChangeJournal), and the entries of a command gathered so that each file changes
// in one write.

#include "machine/startup/ChangeJournal.h"
#include "machine/startup/OpenedMachine.h"
#include "machine/startup/Operations.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace machine::startup {

// Makes the change on the keys and says its records; false, with the reason in `declined`, to
// write nothing.
using RecordedEdit = std::function<bool(RegistryEdit& keys, std::vector<changes::Change>& records, std::string& declined)>;

// Where the journal cannot take the records, nothing is written; where the write fails after they
// were taken, they are marked taken back.
Status changeRecorded(OpenedMachine& machine, MachineFile& file, const RecordedEdit& change, ChangeJournal& journal);

// What a command changes, the registry values by the file that holds them (in the order they were
// named) and the files of folder places.
template <typename Item>
struct Gathered {
    std::vector<std::pair<MachineFile*, std::vector<Item>>> values;
    std::vector<Item> files;

    void add(MachineFile* file, Item item)
    {
        if (!file) {
            files.push_back(std::move(item));
            return;
        }
        for (auto& [which, items] : values)
            if (which == file) {
                items.push_back(std::move(item));
                return;
            }
        values.push_back({ file, { std::move(item) } });
    }
};

// Makes the changes gathered, each file's values in one write and then each folder place's file,
// naming in `done` each entry changed (an item's `entry`); a failure names what was done before it.
template <typename Item>
Result<StartupSet::Done> changeGathered(const Gathered<Item>& gathered, StartupSet::Done done,
                                        const std::function<Status(MachineFile& file, const std::vector<Item>& values)>& changeValues,
                                        const std::function<Status(const Item& file)>& changeFile)
{
    for (const auto& [file, values] : gathered.values) {
        if (Status changed = changeValues(*file, values); !changed)
            return partlyDone(done, changed.error());
        for (const Item& value : values)
            done.entries.push_back(value.entry->reference());
    }
    for (const Item& file : gathered.files) {
        if (Status changed = changeFile(file); !changed)
            return partlyDone(done, changed.error());
        done.entries.push_back(file.entry->reference());
    }
    return done;
}

} // namespace machine::startup
