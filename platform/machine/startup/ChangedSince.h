#pragma once

// Whether an entry is still as a change of the journal left it, so that undo takes that change back
// only then: what another program did to it since is never undone with it. Each is asked before
// anything is taken back (on the keys as read) and again under the registry file's lock.

#include "machine/journal/ChangeRecords.h"
#include "machine/registry/RegistryKeys.h"

#include <string>

namespace machine::startup {

struct Verdict {
    enum Kind {
        TakeBack,   // as the change left it
        AsUndoLeaves, // as taking it back would leave it already: nothing to do
        Refused,    // changed since: `why` says how, for a person
    } kind = TakeBack;
    std::string why;
};

Verdict changedSince(const RegistryKeys& keys, const changes::ValueRemoved& change);
Verdict changedSince(const RegistryKeys& keys, const changes::ValueAdded& change);
Verdict changedSince(const RegistryKeys& keys, const changes::ValueMoved& change);
Verdict changedSince(const changes::FileRemoved& change);
Verdict changedSince(const changes::FileAdded& change);
Verdict changedSince(const changes::FileMoved& change);

} // namespace machine::startup
