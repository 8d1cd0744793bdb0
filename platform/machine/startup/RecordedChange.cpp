#include "machine/startup/RecordedChange.h"

#include "machine/startup/Operations.h"

namespace machine::startup {

Status changeRecorded(OpenedMachine& machine, MachineFile& file, const RecordedEdit& change, ChangeJournal& journal)
{
    std::vector<changes::Change> records;
    std::string declined;
    bool recorded = false;
    RegistrySource::Outcome outcome = file.source->update(machine.keysOf(file), [&](RegistryEdit& keys) {
        records.clear();
        return change(keys, records, declined);
    }, [&] {
        Status kept = journal.append(records);
        declined = kept ? "" : kept.error();
        return recorded = kept.ok();
    });
    // The records are on disk, the change is not (a write that failed, a hive found damaged).
    if (recorded && !outcome.ok())
        journal.cancelLast();
    return statusOf(outcome, declined);
}

} // namespace machine::startup
