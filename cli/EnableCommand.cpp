#include "Commands.h"
#include "DisabledStore.h"

#include <iostream>

namespace cli {

int runSetEnabled(const Invocation& invocation, bool enabled)
{
    std::optional<EntryReference> entry = parseReference(invocation.arguments[0]);
    if (!entry)
        return usageFailure("'" + invocation.arguments[0] + "' is no LOCATION/NAME (see pellomarch-cli list)");
    std::string error;
    auto folder = chosenPrefix(invocation, error);
    if (!folder)
        return fail(error);
    Prefix prefix(*folder);
    return setEnabled(prefix, *entry, enabled, error) ? Done : fail(error);
}

} // namespace cli
