#include "Commands.h"
#include "DisabledStore.h"
#include "OfflineCommands.h"

#include <iostream>

namespace cli {

int runSetEnabled(const Invocation& invocation, bool enabled)
{
    const std::string& text = invocation.arguments[0];
    std::optional<EntryReference> entry = parseReference(text);
    std::optional<OfflineReference> offline = parseOfflineReference(text);
    if (!entry && !offline)
        return usageFailure("'" + text + "' is no LOCATION/NAME (see pellomarch-cli list)");
    std::string error;
    auto folder = chosenPrefix(invocation, error);
    if (!folder)
        return fail(error);
    Prefix prefix(*folder);
    if (const auto& windows = prefix.root().windowsInstallation()) {
        if (!offline)
            return usageFailure("'" + text + "' is no LOCATION/NAME of a Windows installation (see pellomarch-cli list)");
        return offlineSetEnabled(prefix, OfflineRoot(*windows), *offline, enabled, error) ? Done : fail(error);
    }
    if (!entry)
        return usageFailure("'" + text + "' is no LOCATION/NAME of a Wine prefix (see pellomarch-cli list)");
    return setEnabled(prefix, *entry, enabled, error) ? Done : fail(error);
}

} // namespace cli
