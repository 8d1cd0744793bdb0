// The directory search of the file functions against the host's own loop over the same folder.

#include "win/FileApi.h"

#include "Files.h"
#include "machine/root/MachineRoot.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;
using bench_support::makeEmptyFiles;

namespace {

fs::path s_root;

// A folder of `count` files on drive C, made once per size.
std::string folderOf(int count)
{
    static std::map<int, std::string> made;
    auto found = made.find(count);
    if (found != made.end())
        return found->second;
    fs::path folder = s_root / "drive_c" / ("files" + std::to_string(count));
    makeEmptyFiles(folder, count, "Program entry %d.Lnk");
    return made[count] = folder.string();
}

double processSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The processor time of every thread of the process per iteration, in ms: what the figure costs
// on a machine with no core to spare, where the wall time of a search shared out over threads
// approaches it.
class ProcessTime {
public:
    explicit ProcessTime(benchmark::State& state) : m_state(state), m_start(processSeconds()) { }
    ~ProcessTime()
    {
        const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(m_state.iterations(), 1));
        m_state.counters["process_ms"] = (processSeconds() - m_start) * 1e3 / iterations;
    }

private:
    benchmark::State& m_state;
    double m_start;
};

void FindFirstNext(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::string pattern = "C:\\files" + std::to_string(count) + "\\*.*";
    folderOf(count);
    ProcessTime time(state);
    for (auto _ : state) {
        WIN32_FIND_DATAA data;
        HANDLE handle = FindFirstFileA(pattern.c_str(), &data);
        size_t seen = 0;
        if (handle != INVALID_HANDLE_VALUE) {
            do
                seen += data.cFileName[0] != 0;
            while (FindNextFileA(handle, &data));
            FindClose(handle);
        }
        if (seen != static_cast<size_t>(count) + 2)
            state.SkipWithError("wrong number of entries");
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The names alone. This loop stats nothing, so it omits what each record of the search carries
// besides the name and whether it is a folder: size, three times and the read-only bit, which only
// a stat of each entry gives (ReaddirStat below), several times dearer than reading the folder.
void Readdir(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::string folder = folderOf(count);
    ProcessTime time(state);
    for (auto _ : state) {
        DIR* dir = ::opendir(folder.c_str());
        size_t seen = 0;
        while (const dirent* entry = ::readdir(dir))
            seen += entry->d_name[0] != 0;
        ::closedir(dir);
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// readdir with the stat that the search needs for the attributes, sizes and times of each entry,
// on one thread.
void ReaddirStat(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::string folder = folderOf(count);
    ProcessTime time(state);
    for (auto _ : state) {
        DIR* dir = ::opendir(folder.c_str());
        size_t seen = 0;
        while (const dirent* entry = ::readdir(dir)) {
            struct stat info;
            seen += ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0;
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(FindFirstNext)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Readdir)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReaddirStat)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/pellomarch-findfile-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    s_root = fs::path(pattern) / "root";
    ::setenv("PELLOMARCH_ROOT", s_root.c_str(), 1);
    if (!machine::MachineRoot::current())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(pattern);
    return 0;
}
