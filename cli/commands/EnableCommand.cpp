#include "cli/commands/ChosenRoot.h"
#include "cli/commands/Commands.h"
#include "cli/DisabledStore.h"
#include "cli/OfflineCommands.h"

#include <iostream>

namespace cli {

int runSetEnabled(const Invocation& invocation, bool enabled)
{
    const std::string& text = invocation.arguments[0];
    RootChanges changes;
    if (auto entry = parseReference(text))
        changes.inWinePrefix = [&, entry](Prefix& prefix, std::string& error) {
            return setEnabled(prefix, *entry, enabled, error);
        };
    if (auto offline = parseOfflineReference(text))
        changes.inWindows = [&, offline](Prefix& prefix, const OfflineRoot& root, std::string& error) {
            return offlineSetEnabled(prefix, root, *offline, enabled, error);
        };
    return changeChosenRoot(invocation, changes, entryNamedNothing(text));
}

} // namespace cli
