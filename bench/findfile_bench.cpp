// The directory search of the file functions against the host's own loop over the same folder.

#include "win/FileApi.h"

#include "Files.h"
#include "machine/MachineRoot.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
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

void FindFirstNext(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::string pattern = "C:\\files" + std::to_string(count) + "\\*.*";
    folderOf(count);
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

void Readdir(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::string folder = folderOf(count);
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

// readdir with the stat that the search needs for the attributes, sizes and times of each entry.
void ReaddirStat(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::string folder = folderOf(count);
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
