#include "cli/CommandLine.h"

#include "Version.h"

#include <algorithm>

namespace cli {

namespace {

enum Option : unsigned { PrefixOption = 1, AllOption = 2, FormatOptions = 4, ManyOperands = 8 };

struct CommandSpec {
    std::string_view name;
    std::string_view operands; // as the synopsis shows them
    std::size_t operandCount;  // the least, for a command that takes one or more
    unsigned options;
    std::string_view summary;
    std::string_view details;
};

constexpr CommandSpec Commands[] = {
    { "list", "", 0, PrefixOption | AllOption | FormatOptions, "show every entry of a prefix, or of every prefix",
      "  --json          an array of objects\n"
      "  --csv           comma-separated values with a header line (RFC 4180)\n"
      "  --wide          the table's cells whole; on a terminal they are cut to fit its width\n"
      "  --all           every prefix that `prefixes` shows, read in parallel\n"
      "Fields: prefix, location, name, command, type, runs, enabled, target, target_exists,\n"
      "prefix_name, source (the prefix's name and launcher, as `prefixes` shows them).\n" },
    { "disable", "ENTRY...", 1, PrefixOption | ManyOperands, "keep entries where nothing starts them",
      "ENTRY is LOCATION/NAME as list shows it. A registry value moves to\n"
      "Software\\Pellomarch\\Disabled\\LOCATION in its registry file, a file to\n"
      "pellomarch-disabled/LOCATION/ in the prefix folder; both keep their bytes.\n"
      "On a Windows installation a value stays in its hive, a StartUp file waits in\n"
      "$XDG_STATE_HOME/pellomarch/disabled/, off the Windows drive.\n"
      "Several entries are one change: one write of each registry file, one undo.\n" },
    { "enable", "ENTRY...", 1, PrefixOption | ManyOperands, "put disabled entries back where they were",
      "ENTRY is LOCATION/NAME as list shows it. Our own keys and folders go once empty.\n"
      "Several entries are one change: one write of each registry file, one undo.\n" },
    { "add", "LOCATION NAME COMMAND", 3, PrefixOption, "add an entry",
      "A registry location gets a REG_SZ value NAME holding COMMAND; a folder location\n"
      "gets a link NAME (.lnk added where missing) to the program COMMAND starts.\n" },
    { "remove", "ENTRY...", 1, PrefixOption | ManyOperands, "remove entries (undo brings them back)",
      "ENTRY is LOCATION/NAME as list shows it.\n"
      "Several entries are one change: one write of each registry file, one undo.\n" },
    { "undo", "", 0, PrefixOption, "take back the last change to a prefix",
      "Takes back the newest change not yet taken back, whole: an add, a remove (also one\n"
      "made in the window), a disable or an enable. Says what it took back.\n" },
    { "prefixes", "", 0, 0, "show the prefixes that list --all reads",
      "One line a prefix: its folder (quoted as the shell needs it), a tab, the launcher\n"
      "that keeps it (WINEPREFIX, wine, bottles, lutris, steam, playonlinux, heroic,\n"
      "winetricks, crossover, windows), a tab, and its name as that launcher shows it.\n" },
};

const CommandSpec* findCommand(std::string_view name)
{
    for (const CommandSpec& spec : Commands)
        if (spec.name == name)
            return &spec;
    return nullptr;
}

std::string synopsis(const CommandSpec& spec)
{
    std::string text = "pellomarch-cli ";
    text += spec.name;
    if (spec.options & FormatOptions)
        text += " [--json | --csv | --wide]";
    if (spec.options & AllOption)
        text += " [--prefix DIR | --all]";
    else if (spec.options & PrefixOption)
        text += " [--prefix DIR]";
    if (!spec.operands.empty()) {
        text += ' ';
        text += spec.operands;
    }
    return text;
}

Parsed usageError(std::string message) { return { std::nullopt, std::move(message) }; }

} // namespace

Parsed parseCommandLine(const std::vector<std::string_view>& arguments)
{
    Invocation invocation;
    const CommandSpec* spec = nullptr;
    bool formatGiven = false, optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view arg = arguments[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!spec) {
                spec = findCommand(arg);
                if (!spec)
                    return usageError("unknown command '" + std::string(arg) + "'");
                invocation.command = std::string(arg);
            } else {
                invocation.arguments.emplace_back(arg);
            }
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = arg, value;
        bool hasValue = false;
        if (std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        unsigned allowed = spec ? spec->options : 0;
        if (name == "--help" || name == "-h") {
            invocation.help = true;
        } else if (name == "--version" && !spec) {
            invocation.version = true;
        } else if ((name == "--json" || name == "--csv") && (allowed & FormatOptions)) {
            if (formatGiven)
                return usageError("--json and --csv exclude each other");
            formatGiven = true;
            invocation.format = name == "--json" ? Format::Json : Format::Csv;
        } else if (name == "--wide" && (allowed & FormatOptions)) {
            invocation.wide = true;
        } else if (name == "--all" && (allowed & AllOption)) {
            invocation.all = true;
        } else if (name == "--prefix" && (allowed & PrefixOption)) {
            if (!hasValue) {
                if (i + 1 >= arguments.size())
                    return usageError("--prefix needs a folder");
                value = arguments[++i];
            }
            if (value.empty())
                return usageError("--prefix needs a folder");
            if (invocation.prefix)
                return usageError("--prefix is given twice");
            invocation.prefix = std::filesystem::path(value);
        } else {
            return usageError("unknown option '" + std::string(arg) + "'" + (spec ? " for " + std::string(spec->name) : ""));
        }
        if (hasValue && name != "--prefix")
            return usageError("option " + std::string(name) + " takes no value");
    }
    if (invocation.version && spec)
        return usageError("--version takes no command");
    if (invocation.help || invocation.version)
        return { invocation, {} };
    if (!spec)
        return usageError("no command given");
    if (invocation.all && invocation.prefix)
        return usageError("--prefix and --all exclude each other");
    const std::size_t given = invocation.arguments.size();
    if (spec->options & ManyOperands ? given < spec->operandCount : given != spec->operandCount)
        return usageError(std::string(spec->name) + " takes " + (spec->operandCount ? std::string(spec->operands) : "no operands"));
    return { invocation, {} };
}

std::string helpText(std::string_view command)
{
    if (const CommandSpec* spec = findCommand(command)) {
        std::string text = "Usage: " + synopsis(*spec) + "\n" + std::string(spec->summary) + ".\n";
        if (spec->options & PrefixOption)
            text += "  --prefix DIR    the prefix to work on (default: the one the window manages)\n";
        return text + std::string(spec->details);
    }
    std::string text = "Usage: pellomarch-cli COMMAND [OPTIONS]\n"
                       "Lists and changes what Wine prefixes start: their Run keys and StartUp folders.\n\nCommands:\n";
    std::size_t width = 0;
    for (const CommandSpec& spec : Commands)
        width = std::max(width, spec.name.size());
    for (const CommandSpec& spec : Commands)
        text += "  " + std::string(spec.name) + std::string(width - spec.name.size() + 2, ' ') + std::string(spec.summary) + "\n";
    return text + "\nA change prints one line saying what it did, naming each entry as list shows it.\n"
                  "'pellomarch-cli COMMAND --help' describes a command; --version shows the version.\n"
                  "Exit status: 0 done, 1 failed (the reason on standard error), 2 usage error.\n";
}

std::string versionText() { return "pellomarch-cli " PELLOMARCH_VERSION "\n"; }

} // namespace cli
