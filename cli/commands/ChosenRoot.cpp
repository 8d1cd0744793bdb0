#include "cli/commands/ChosenRoot.h"

#include "cli/commands/Commands.h"

namespace cli {

int changeChosenRoot(const Invocation& invocation, const RootChanges& changes,
                     const std::function<std::string(std::string_view kind)>& unnamed)
{
    if (!changes.inWinePrefix && !changes.inWindows)
        return usageFailure(unnamed(""));
    std::string error;
    auto folder = chosenPrefix(invocation, error);
    if (!folder)
        return fail(error);
    Prefix prefix(*folder);
    bool done = false;
    if (const auto& windows = prefix.root().windowsInstallation()) {
        if (!changes.inWindows)
            return usageFailure(unnamed(" of a Windows installation"));
        done = changes.inWindows(prefix, OfflineRoot(*windows), error);
    } else {
        if (!changes.inWinePrefix)
            return usageFailure(unnamed(" of a Wine prefix"));
        done = changes.inWinePrefix(prefix, error);
    }
    return done ? Done : fail(error);
}

std::function<std::string(std::string_view kind)> entryNamedNothing(const std::string& text)
{
    return [text](std::string_view kind) {
        return "'" + text + "' is no LOCATION/NAME" + std::string(kind) + " (see pellomarch-cli list)";
    };
}

} // namespace cli
