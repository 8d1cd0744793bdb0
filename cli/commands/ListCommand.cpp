#include "cli/commands/Commands.h"
#include "cli/commands/UserRoots.h"
#include "cli/formats/Formats.h"
#include "cli/formats/TerminalWidth.h"

#include "machine/startup/StartupSet.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <thread>

namespace cli {

namespace {

struct PrefixResult {
    std::vector<Entry> entries;
    std::vector<std::string> errors, notes;
};

void read(const std::filesystem::path& folder, PrefixResult& result)
{
    machine::startup::StartupSet set(folder, machine::startup::StartupSet::Reading::Once);
    auto listing = set.list();
    if (!listing) {
        result.errors.push_back(listing.error());
        return;
    }
    for (machine::startup::Entry& entry : listing->entries) {
        result.entries.push_back(Entry { std::move(entry), folder, {}, {} });
    }
    result.errors = std::move(listing->problems);
    result.notes = std::move(listing->notes);
}

// Each machine is read by its own StartupSet, so the reads of many machines overlap.
std::vector<PrefixResult> readAll(const std::vector<std::filesystem::path>& folders)
{
    std::vector<PrefixResult> results(folders.size());
    std::atomic<std::size_t> next = 0;
    auto work = [&] {
        for (std::size_t i = next++; i < folders.size(); i = next++)
            read(folders[i], results[i]);
    };
    std::size_t count = std::min<std::size_t>(folders.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < count; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

} // namespace

int runList(const Invocation& invocation)
{
    std::vector<machine::discovery::FoundPrefix> roots;
    int status = Done;
    if (invocation.all) {
        machine::discovery::Discovery found = machine::discovery::discoverUserRoots();
        status = reportSkipped(found.skipped);
        roots = std::move(found.roots);
    } else {
        std::string error;
        auto folder = chosenPrefix(invocation, error);
        if (!folder)
            return fail(error);
        // Named as `prefixes` names it; a launcher file that cannot be read only costs the name.
        roots.push_back(describeUserRoot(*folder));
        roots.back().folder = *folder;
    }
    std::vector<std::filesystem::path> folders;
    for (const machine::discovery::FoundPrefix& root : roots)
        folders.push_back(root.folder);
    std::vector<PrefixResult> results = readAll(folders);
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < results.size(); ++i) {
        for (const std::string& note : results[i].notes)
            std::cerr << "pellomarch-cli: warning: " << note << "\n";
        for (const std::string& error : results[i].errors) {
            std::cerr << "pellomarch-cli: " << folders[i].string() << ": " << error << "\n";
            status = Failed;
        }
        for (Entry& entry : results[i].entries) {
            entry.prefixName = roots[i].name;
            entry.prefixSource = roots[i].launcher;
            entries.push_back(std::move(entry));
        }
    }
    writeEntries(std::cout, invocation.format, entries, invocation.all, invocation.wide ? 0 : terminalWidth());
    std::cout.flush();
    return std::cout ? status : fail("cannot write the list");
}

} // namespace cli
