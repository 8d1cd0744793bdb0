// `add`: a value or a StartUp link in the place named, on the machine the options choose.

#include "cli/commands/ChosenRoot.h"
#include "cli/commands/Commands.h"
#include "machine/text/Utf8.h"

namespace cli {

int runAdd(const Invocation& invocation)
{
    const std::string& place = invocation.arguments[0];
    const std::string& name = invocation.arguments[1];
    const std::string& command = invocation.arguments[2];
    if (name.empty())
        return usageFailure("the name is empty");
    for (const std::string* text : { &name, &command })
        if (!machine::utf8::isValid(*text))
            return usageFailure(notUtf8(*text));
    auto unknown = [](const std::string& operand, std::string_view kind) {
        return "unknown location '" + operand + "'" + std::string(kind) + " (see pellomarch-cli list --help)";
    };
    return changeChosenRoot(invocation, { place }, machine::startup::parsePlaceName, unknown,
                            [&](StartupSet& set, const std::vector<EntryName>& names) {
                                EntryName entry = names.front();
                                entry.name = name;
                                return report(set.add(entry, command));
                            });
}

} // namespace cli
