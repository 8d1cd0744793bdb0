#include "machine/live/ServerHolder.h"

#include "machine/live/HostProcesses.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace machine {

namespace {

namespace processes = host_processes;

constexpr std::size_t LongestCommand = 160;

// What Wine starts by itself in every session; closing one of them is not what a person means.
constexpr std::array<std::string_view, 12> SessionPrograms = {
    "services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe",  "rpcss.exe",    "explorer.exe",
    "conhost.exe",  "winemenubuilder.exe", "start.exe", "wineboot.exe", "rundll32.exe", "wineserver",
};

struct WineProcess {
    pid_t pid = 0;
    processes::Lineage lineage;
    std::string program; // the Windows program's file name, in lower case
};

std::string lastComponent(std::string_view path)
{
    const std::size_t slash = path.find_last_of("\\/");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// The Windows program a Wine process runs: Wine puts its path first among the arguments, or the
// loader does until it has started it.
std::string programOf(const std::vector<std::string>& words)
{
    if (words.empty())
        return {};
    std::string first = lastComponent(words[0]);
    if (first.starts_with("wine") && !first.ends_with(".exe") && words.size() > 1)
        return lastComponent(words[1]);
    return first;
}

// The binary of a Wine loader or server, whatever its build calls it ("wine64", "wine-preloader",
// "wineserver"); nullopt for any other process.
std::optional<std::string> wineBinary(pid_t pid)
{
    std::optional<std::filesystem::path> exe = processes::link(pid, "exe");
    if (!exe || !exe->filename().string().starts_with("wine"))
        return std::nullopt;
    return exe->filename().string();
}

bool usesPrefix(pid_t pid, const struct stat& prefix)
{
    std::optional<std::string> named = processes::environmentValue(pid, "WINEPREFIX");
    struct stat seen {};
    return named && named->starts_with('/') && ::stat(processes::seenBy(pid, *named).c_str(), &seen) == 0
        && seen.st_dev == prefix.st_dev && seen.st_ino == prefix.st_ino;
}

HolderProcess holderProcess(pid_t pid)
{
    std::string command = processes::commandLine(pid).value_or("");
    if (command.size() > LongestCommand)
        command = command.substr(0, LongestCommand - 3) + "...";
    return { pid, std::move(command) };
}

std::string told(const HolderProcess& process)
{
    if (process.pid <= 0)
        return "a process this program cannot see";
    return (process.command.empty() ? "process" : process.command) + " (pid " + std::to_string(process.pid) + ")";
}

class Lineages {
public:
    Lineages(std::set<pid_t> wine, const std::vector<pid_t>& own)
        : m_wine(std::move(wine))
        , m_own(own.begin(), own.end())
    {
    }
    bool own(pid_t pid) const { return m_own.contains(pid); }

    // The nearest process above `pid` that is not Wine's, where there is one short of the first
    // process and of this process's own ancestry: a sandbox, a launcher that reaps what Wine leaves
    // (Lutris' wrapper, Steam's reaper), the shell a program was started from.
    std::optional<pid_t> starter(pid_t pid) const
    {
        for (int depth = 0; depth < 64; ++depth) {
            std::optional<processes::Lineage> up = processes::lineage(pid);
            if (!up || up->parent <= 1 || own(up->parent))
                return std::nullopt;
            pid = up->parent;
            if (!m_wine.contains(pid))
                return pid;
        }
        return std::nullopt;
    }

private:
    std::set<pid_t> m_wine;
    std::set<pid_t> m_own;
};

} // namespace

std::optional<ServerHolder> serverHolder(const std::filesystem::path& prefix)
{
    std::optional<RunningServer> server = WineServer::find(prefix);
    struct stat folder {};
    if (!server || ::stat(prefix.c_str(), &folder) != 0)
        return std::nullopt;

    const std::vector<pid_t> own = processes::ownAncestry();
    std::vector<WineProcess> wine;
    for (pid_t pid : processes::all()) {
        if (pid == server->pid || std::find(own.begin(), own.end(), pid) != own.end())
            continue;
        std::optional<std::string> binary = wineBinary(pid);
        if (!binary || !usesPrefix(pid, folder))
            continue;
        std::optional<processes::Lineage> lineage = processes::lineage(pid);
        std::optional<std::vector<std::string>> words = processes::arguments(pid);
        // Another server of the prefix's, such as one that only waits for it to end.
        if (binary->starts_with("wineserver"))
            words = std::vector<std::string>{ "wineserver" };
        if (lineage && words)
            wine.push_back({ pid, *lineage, programOf(*words) });
    }
    std::sort(wine.begin(), wine.end(), [](const WineProcess& a, const WineProcess& b) {
        return a.lineage.started != b.lineage.started ? a.lineage.started < b.lineage.started : a.pid < b.pid;
    });

    ServerHolder holder{ prefix, *server, holderProcess(server->pid), std::nullopt };
    auto chosen = std::find_if(wine.begin(), wine.end(), [](const WineProcess& process) {
        return std::find(SessionPrograms.begin(), SessionPrograms.end(), process.program) == SessionPrograms.end();
    });
    if (chosen != wine.end())
        holder.program = holderProcess(chosen->pid);

    std::set<pid_t> members{ server->pid };
    for (const WineProcess& process : wine)
        members.insert(process.pid);
    const Lineages lineages(members, own);
    // The program's own starter first; Wine starts the programs of a session apart from the one
    // that began it, so the others' and the server's may be the one that tells.
    std::vector<pid_t> origins{ holder.program.pid, server->pid };
    for (const WineProcess& process : wine)
        origins.push_back(process.pid);
    for (pid_t origin : origins)
        if (std::optional<pid_t> starter = origin > 0 ? lineages.starter(origin) : std::nullopt) {
            holder.launcher = holderProcess(*starter);
            break;
        }
    return holder;
}

std::string whoHolds(const ServerHolder& holder)
{
    std::string who = told(holder.program);
    if (holder.launcher)
        who += ", started by " + told(*holder.launcher);
    return who;
}

std::string heldByMessage(const ServerHolder& holder)
{
    const std::string prefix = holder.prefix.string();
    const bool alone = holder.program.pid == holder.server.pid;
    const std::string end = "WINEPREFIX=" + prefix + " wineserver -k";
    std::string text = "a Wine server is running for " + prefix;
    if (!holder.server.reachable())
        text += " where this program cannot reach it (behind a /tmp of its own, as in a sandbox)";
    text += " and would write its own registry over this change; ";
    if (!holder.server.reachable())
        text += alone ? "end it" : "close the program that holds it";
    else
        text += alone ? "end it (" + end + ")" : "close the program that holds it, or end the server (" + end + "),";
    return text + " and try again: " + whoHolds(holder);
}

std::string heldByMessage(const std::filesystem::path& prefix)
{
    std::optional<ServerHolder> holder = serverHolder(prefix);
    return holder ? heldByMessage(*holder) : "a Wine server held " + prefix.string() + " a moment ago; try again";
}

std::optional<std::string> heldNote(const std::filesystem::path& prefix)
{
    std::optional<ServerHolder> holder = serverHolder(prefix);
    return holder ? std::optional<std::string>(heldNote(*holder)) : std::nullopt;
}

std::string heldNote(const ServerHolder& holder)
{
    const std::string where = holder.server.reachable() ? " and cannot be asked" : " where this program cannot reach it";
    return "a Wine server is running for " + holder.prefix.string() + where + ", held by " + whoHolds(holder)
        + "; the registry is shown as its files were last saved, and the running program may hold newer data";
}

} // namespace machine
