// `remove`: entries taken out, each kept in the journal first for undo.

#include "cli/commands/ChosenRoot.h"
#include "cli/commands/Commands.h"

namespace cli {

int runRemove(const Invocation& invocation)
{
    return changeChosenRoot(invocation, invocation.arguments, machine::startup::parseEntryName, entryNamedNothing,
                            [](StartupSet& set, const std::vector<EntryName>& names) { return report(set.remove(names)); });
}

} // namespace cli
