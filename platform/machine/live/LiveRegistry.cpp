/*
 * Reads and changes registry keys through a running Wine server, asking the helper first and
 * turning to Wine's `reg` tool only where the helper is absent or was not started. connect() finds
 * the Wine and temporary folder that belong to the server, and later commands reach the same
 * server through environment(). The tool route works with files in an exchange folder:
 * exportKeys() runs as few exports as it can and picks the keys out of them, while import() writes
 * a change file, runs it and has confirm() read the touched keys back. A helper exchange that got
 * lost is reported as failed and not repeated through the tool.
 */
#include "machine/live/LiveRegistry.h"

#include "machine/live/ExchangeFolder.h"
#include "machine/live/HostCommand.h"
#include "machine/live/RegistryHelper.h"
#include "machine/live/RegistryHelperProtocol.h"
#include "machine/root/MachineRoot.h"
#include "machine/paths/PathMapping.h"
#include "machine/registry/RegistryText.h"
#include "machine/live/WineServer.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace machine {

namespace {

// Long enough for a Wine that has to start its services first; a server that is up answers a
// registry tool in a fraction of a second.
constexpr std::chrono::seconds Limit{30};

} // namespace

// The files that go to and come from Wine's registry tool, in a folder of their own that Wine sees
// through its drives.
struct LiveRegistry::Exchange {
    // Must stay declared before `folder`: members are initialised in the order of declaration, and
    // `folder` is taken from made.path().
    ExchangeFolder made;
    std::filesystem::path folder;
    std::string windowsFolder;
    CommandResult result;

    explicit Exchange(const std::filesystem::path& prefix)
        : folder(made.path())
    {
        if (!folder.empty())
            if (std::optional<std::string> windows = toWindowsPath(folder, MachineRoot(prefix)))
                windowsFolder = *windows;
    }
    // A folder that could not be made and one that has no Windows path both leave windowsFolder
    // empty, so this one test covers both. It must pass before windowsFile() is used.
    bool usable() const { return !windowsFolder.empty(); }
    std::string windowsFile(const char* name) const { return windowsFolder + "\\" + name; }
};

std::optional<LiveRegistry> LiveRegistry::connect(const std::filesystem::path& prefix)
{
    std::optional<ServerAccess> access = WineServer::access(prefix);
    if (!access)
        return std::nullopt;
    // Once for each process: what a killed command left goes with the next.
    static const bool cleared = (ExchangeFolder::removeLeftovers(), true);
    (void)cleared;
    return LiveRegistry(prefix, std::move(access->wine), std::move(access->temporaryFolder), access->server);
}

std::vector<std::pair<std::string, std::string>> LiveRegistry::environment() const
{
    return { { "WINEPREFIX", m_prefix.string() },
             // Debian's Wine looks for the server's folder under TMPDIR, and starts a second
             // server where it finds none.
             { "TMPDIR", m_temporaryFolder.string() },
             { "WINEDEBUG", "-all" },
             // Wine takes its arguments in the locale's character set.
             { "LC_ALL", "C.UTF-8" } };
}

LiveRegistry::Status LiveRegistry::statusOf(const CommandResult& result)
{
    switch (result.outcome) {
    // An exit code other than 0 means that the tool ran and answered with an error. The default
    // below gathers programs that were killed by a signal, ran out of time or never started, none
    // of which gave an answer.
    case CommandResult::Outcome::Exited: return result.exitCode == 0 ? Status::Ok : Status::Refused;
    default: return Status::Failed;
    }
}

LiveRegistry::Status LiveRegistry::run(std::vector<std::string> arguments, Exchange& exchange) const
{
    // The caller passes only what follows `reg`: {"import", file} runs as `wine reg import file`.
    arguments.insert(arguments.begin(), {m_wine.string(), "reg"});
    exchange.result = runCommand(arguments, environment(), exchange.folder / "output.txt", Limit);
    return statusOf(exchange.result);
}

RegistryHelper* LiveRegistry::helper() const
{
    // Made on first use and then kept for later reads and changes; while the pointer stays null,
    // each call tries again. Copies made of this object afterwards share the same helper.
    if (!m_helper && RegistryHelper::program())
        m_helper = RegistryHelper::forServer({ m_wine, m_prefix, m_temporaryFolder, m_server });
    return m_helper.get();
}

LiveRegistry::Status LiveRegistry::read(std::u16string_view path, Key& key) const
{
    std::vector<Key> keys;
    // The list form gives one status and one key for each path, on failure too, so front() is
    // there for both.
    Status status = read(std::vector<std::u16string>{ std::u16string(path) }, keys).front();
    key = std::move(keys.front());
    return status;
}

std::vector<LiveRegistry::Status> LiveRegistry::read(const std::vector<std::u16string>& paths, std::vector<Key>& keys) const
{
    // Each path gets an empty key before anything can fail, so a caller may index `keys` by path
    // whatever the statuses say.
    keys.assign(paths.size(), Key{});
    std::string answer;
    if (RegistryHelper* reach = helper()) {
        switch (reach->exchange(registry_helper::readRequest(paths), answer)) {
        case RegistryHelper::Exchange::Answered: {
            std::optional<std::vector<registry_helper::KeyAnswer>> answers = registry_helper::parseReadAnswer(answer, paths.size());
            // Answers belong to paths by position alone, so one that cannot be parsed fails all
            // the keys together.
            if (!answers)
                return std::vector<Status>(paths.size(), Status::Failed);
            std::vector<Status> statuses;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                registry_helper::KeyAnswer& found = (*answers)[i];
                statuses.push_back(found.error == 0                                   ? Status::Ok
                                   : found.error == registry_helper::FileNotFound ? Status::NotFound
                                                                                    : Status::Refused);
                keys[i] = { std::move(found.values), std::move(found.subkeys) };
            }
            return statuses;
        }
        case RegistryHelper::Exchange::Lost: return std::vector<Status>(paths.size(), Status::Failed);
        case RegistryHelper::Exchange::NotStarted: break;
        }
    }
    return exportKeys(paths, keys);
}

namespace {

bool isBelow(std::u16string_view path, std::u16string_view top)
{
    // The separator must stand right where `top` ends: "A\B\C" is below "A\B", but "A\BCD" is not,
    // and neither is "A\B" itself. The length test also keeps the index within `path`.
    return path.size() > top.size() + 1 && path[top.size()] == u'\\' && registry_text::equalFolded(path.substr(0, top.size()), top);
}

// Whether `path` is taken from the export of `top`: below it, and `top` deeper than a root's own
// subkeys, whose exports would hold much of the registry.
bool exportedWith(std::u16string_view path, std::u16string_view top)
{
    // `top` needs two separators. "HKEY_LOCAL_MACHINE\Software" has one, so keys below it get
    // exports of their own, while an export of "HKEY_LOCAL_MACHINE\Software\Wine" also serves its
    // "Drives" subkey.
    const std::size_t slash = top.find(u'\\');
    return slash != std::u16string_view::npos && top.find(u'\\', slash + 1) != std::u16string_view::npos && isBelow(path, top);
}

// The key at `path` among an export's sections: its values and its direct subkeys.
bool keyAmong(const std::vector<RegeditKey>& sections, std::u16string_view path, LiveRegistry::Key& key)
{
    bool found = false;
    // The index of the first character after the separator. For "A\B" it is 4: section "A\B\C" has
    // no further separator from there and yields the subkey "C", while "A\B\C\D" has one and is
    // left out as a deeper key.
    const std::size_t depth = path.size() + 1;
    for (const RegeditKey& section : sections) {
        if (registry_text::equalFolded(section.path, path)) {
            key.values = section.values;
            found = true;
        } else if (section.path.size() > depth && isBelow(section.path, path)
                   && section.path.find(u'\\', depth) == std::u16string::npos) {
            key.subkeys.push_back(section.path.substr(depth));
        }
    }
    return found;
}

} // namespace

// One export for each key that lies below no other asked for, a few side by side; a key below
// another is taken from that one's export, which holds everything below it.
std::vector<LiveRegistry::Status> LiveRegistry::exportKeys(const std::vector<std::u16string>& paths, std::vector<Key>& keys) const
{
    keys.assign(paths.size(), Key{});
    Exchange exchange(m_prefix);
    if (!exchange.usable())
        return std::vector<Status>(paths.size(), Status::Failed);
    std::vector<std::size_t> exportOf(paths.size());
    std::vector<std::u16string> tops;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::size_t top = i;
        // One pass finds the topmost key, as a key above the new `top` is also above the old one
        // and is taken when its turn comes. With "R\A\B", "R\A\B\C" and "R\A\B\C\D" asked for, all
        // three end at the first and share one export.
        for (std::size_t j = 0; j < paths.size(); ++j)
            if (exportedWith(paths[top], paths[j]))
                top = j;
        auto known = std::find_if(tops.begin(), tops.end(), [&](const std::u16string& t) { return registry_text::equalFolded(t, paths[top]); });
        // For a key not yet in `tops` this equals tops.size(), the very place that the push_back
        // below fills. It has to be computed first, since push_back may invalidate `known`. Paths
        // that differ only in case share an entry.
        exportOf[i] = static_cast<std::size_t>(known - tops.begin());
        if (known == tops.end())
            tops.push_back(paths[top]);
    }
    std::vector<std::vector<std::string>> commands;
    std::vector<std::filesystem::path> outputs, files;
    for (std::size_t i = 0; i < tops.size(); ++i) {
        const std::string name = "export-" + std::to_string(i) + ".reg";
        // "/y" agrees to overwriting in advance; the tool's input is closed, so it could not get
        // an answer to a question.
        commands.push_back({ m_wine.string(), "reg", "export", registry_text::toUtf8(tops[i]), exchange.windowsFile(name.c_str()), "/y" });
        outputs.push_back(exchange.folder / ("output-" + std::to_string(i) + ".txt"));
        files.push_back(exchange.folder / name);
    }
    const std::vector<CommandResult> results = runCommands(commands, environment(), outputs, Limit);
    std::vector<Status> exportStatus;
    std::vector<std::vector<RegeditKey>> exports(tops.size());
    for (std::size_t i = 0; i < tops.size(); ++i)
        exportStatus.push_back(exported(tops[i], results[i], files[i], exports[i]));
    std::vector<Status> statuses;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A failed export fails each key that was to come from it. One that succeeded may still
        // lack a deeper key that was asked for, which then counts as NotFound.
        Status status = exportStatus[exportOf[i]];
        if (status == Status::Ok && !keyAmong(exports[exportOf[i]], paths[i], keys[i]))
            status = Status::NotFound;
        statuses.push_back(status);
    }
    return statuses;
}

LiveRegistry::Status LiveRegistry::exported(std::u16string_view path, const CommandResult& result, const std::filesystem::path& file,
                                            std::vector<RegeditKey>& sections)
{
    Status status = statusOf(result);
    // Wine's tool ends with 1 for a key it cannot find, and before it writes anything.
    if (status == Status::Refused && result.exitCode == 1 && !std::filesystem::exists(file))
        return Status::NotFound;
    if (status != Status::Ok)
        return status;
    std::ifstream in(file, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::optional<std::vector<RegeditKey>> parsed = parseRegedit(bytes);
    // An exit code of 0 is not enough: the first section must be the key asked for. A file that
    // cannot be opened reads as no bytes and has no such section.
    if (!parsed || parsed->empty() || !registry_text::equalFolded(parsed->front().path, path))
        return Status::Failed;
    sections = std::move(*parsed);
    return Status::Ok;
}

LiveRegistry::Status LiveRegistry::apply(const std::vector<RegeditChange>& changes) const
{
    if (RegistryHelper* reach = helper()) {
        std::string answer;
        switch (reach->exchange(registry_helper::applyRequest(changes), answer)) {
        case RegistryHelper::Exchange::Answered: {
            std::optional<registry_helper::ApplyAnswer> made = registry_helper::parseApplyAnswer(answer);
            if (!made)
                return Status::Failed;
            // Both conditions are needed for success: an answer without an error but with a count
            // below changes.size() is still a refusal.
            return made->error == 0 && made->made == changes.size() ? Status::Ok : Status::Refused;
        }
        case RegistryHelper::Exchange::Lost: return Status::Failed;
        case RegistryHelper::Exchange::NotStarted: break;
        }
    }
    return import(changes);
}

LiveRegistry::Status LiveRegistry::import(const std::vector<RegeditChange>& changes) const
{
    // Changes that cannot be written as text are refused here, before any folder is made or
    // program run.
    std::optional<std::string> text = formatRegedit(changes);
    if (!text)
        return Status::Refused;
    Exchange exchange(m_prefix);
    if (!exchange.usable())
        return Status::Failed;
    {
        std::ofstream out(exchange.folder / "import.reg", std::ios::binary);
        out << *text;
        // Flushing shows a failed write, and the end of this block closes the file, so the tool
        // starts only once the file is complete.
        if (!out.flush())
            return Status::Failed;
    }
    if (Status status = run({"import", exchange.windowsFile("import.reg")}, exchange); status != Status::Ok)
        return status;
    return confirm(changes);
}

// Wine's import passes over what it cannot do (a root it does not know) and still ends with 0,
// so each change is looked for afterwards: one export for each key the changes touch.
LiveRegistry::Status LiveRegistry::confirm(const std::vector<RegeditChange>& changes) const
{
    std::vector<std::u16string> paths;
    // Each key is listed once, ignoring case, however many changes it has.
    for (const RegeditChange& change : changes)
        if (std::none_of(paths.begin(), paths.end(), [&](const std::u16string& known) { return registry_text::equalFolded(known, change.key); }))
            paths.push_back(change.key);
    std::vector<Key> found;
    // Goes straight to the tool's exports and not through read(), because this route is taken only
    // when the helper could not be used.
    const std::vector<Status> statuses = exportKeys(paths, found);
    auto keyAt = [&](const std::u16string& path, Status& status) -> const Key* {
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (registry_text::equalFolded(paths[i], path)) {
                status = statuses[i];
                return statuses[i] == Status::Ok ? &found[i] : nullptr;
            }
        status = Status::Failed;
        return nullptr;
    };
    // Only the last change to each key and name tells what must be there now.
    for (std::size_t i = changes.size(); i-- > 0;) {
        const RegeditChange& change = changes[i];
        bool later = false;
        // Setting "a" and then deleting "a" in one key leaves only the deletion to check, and a
        // later DeleteKey outdates everything before it in that key. A CreateKey with an empty
        // name is likewise covered by a later change to the key's default value, whose own check
        // needs the key as well.
        for (std::size_t j = i + 1; j < changes.size(); ++j)
            later = later || (registry_text::equalFolded(changes[j].key, change.key)
                              && (changes[j].value.name == change.value.name || changes[j].kind == RegeditChange::Kind::DeleteKey));
        if (later)
            continue;
        Status status = Status::Ok;
        const Key* key = keyAt(change.key, status);
        // NotFound goes on to the checks below, since it is the very result that a DeleteKey hopes
        // for; for the other kinds the null key then leads to Refused.
        if (status != Status::Ok && status != Status::NotFound)
            return status;
        const RegistryValue* value = nullptr;
        if (key)
            for (const RegistryValue& v : key->values)
                if (registry_text::equalFolded(v.name, change.value.name))
                    value = &v;
        bool done = false;
        switch (change.kind) {
        case RegeditChange::Kind::CreateKey: done = key != nullptr; break;
        case RegeditChange::Kind::DeleteKey: done = !key; break;
        // The value must be there with the type that was set; its data is not compared.
        case RegeditChange::Kind::SetValue: done = value && value->type == change.value.type; break;
        case RegeditChange::Kind::DeleteValue: done = key && !value; break;
        }
        if (!done)
            return Status::Refused;
    }
    return Status::Ok;
}

} // namespace machine
