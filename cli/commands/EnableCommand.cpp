// `disable` and `enable`: entries moved where nothing starts them, and back.

#include "cli/commands/ChosenRoot.h"
#include "cli/commands/Commands.h"

namespace cli {

int runSetEnabled(const Invocation& invocation, bool enabled)
{
    return changeChosenRoot(invocation, invocation.arguments, machine::startup::parseEntryName, entryNamedNothing,
                            [&](StartupSet& set, const std::vector<EntryName>& names) { return report(set.setEnabled(names, enabled)); });
}

} // namespace cli
