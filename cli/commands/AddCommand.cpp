// `add`: a value or a StartUp link in the place named, on the machine the options choose.

#include "cli/Adding.h"
#include "cli/commands/ChosenRoot.h"
#include "cli/commands/Commands.h"
#include "cli/Locations.h"
#include "cli/OfflineCommands.h"
#include "cli/OfflineRoot.h"

namespace cli {

int runAdd(const Invocation& invocation)
{
    const std::string& place = invocation.arguments[0];
    const std::string& name = invocation.arguments[1];
    const std::string& target = invocation.arguments[2];
    if (name.empty())
        return usageFailure("the name is empty");
    RootChanges changes;
    if (const Location* location = findLocation(place))
        changes.inWinePrefix = [&, location](Prefix& prefix, std::string& error) {
            if (!prefix.hive(Hive::Machine, error))
                return false;
            return location->isFolder() ? addLink(prefix, *location, name, target, error)
                                        : addValue(prefix, *location, name, target, error);
        };
    if (auto offline = parseOfflineReference(place, false))
        changes.inWindows = [&, offline](Prefix& prefix, const OfflineRoot& root, std::string& error) mutable {
            offline->name = name;
            return offlineAdd(prefix, root, *offline, target, error);
        };
    return changeChosenRoot(invocation, changes, [&](std::string_view kind) {
        return "unknown location '" + place + "'" + std::string(kind) + " (see pellomarch-cli list --help)";
    });
}

} // namespace cli
