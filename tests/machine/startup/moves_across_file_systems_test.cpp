// A StartUp file of an offline Windows moved to the disabled store and back, which lie on two file
// systems, by a writer killed at random moments: the file is never lost, never torn, and once the
// next command ran it is in one place only, with no temporary file of ours left beside it.
//
// The other file system is PELLOMARCH_OTHER_FILE_SYSTEM (a folder on an ntfs-3g mount, say), else
// /dev/shm where it is a file system of its own.

#include "HiveFixture.h"
#include "RandomKills.h"
#include "TestFolder.h"

#include "machine/files/FileReplace.h"
#include "machine/hive/HiveStore.h"
#include "machine/startup/StartupSet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace machine::startup;
using testing_support::readFile;

constexpr int Kills = 200;
const char* const StartUp = "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp";

std::optional<fs::path> otherFileSystem(const fs::path& stateFolder)
{
    const char* named = std::getenv("PELLOMARCH_OTHER_FILE_SYSTEM");
    const fs::path other = named && *named ? fs::path(named) : fs::path("/dev/shm");
    struct stat mine {}, theirs {};
    if (::stat(stateFolder.c_str(), &mine) != 0 || ::stat(other.c_str(), &theirs) != 0 || mine.st_dev == theirs.st_dev)
        return std::nullopt;
    return other;
}

std::vector<std::string> temporaries(const fs::path& folder)
{
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (machine::isTemporaryName(entry.path().filename().string()))
            out.push_back(entry.path().string());
    return out;
}

// The process keeps a hive it read open for the next command. Before the folder goes it lets go:
// asked to delete a file still open, a FUSE file system (ntfs-3g) keeps it under a new hidden
// name, which the removal of the folder would chase for ever.
struct HivesLetGo {
    fs::path root;
    ~HivesLetGo() { machine::HiveStore::releaseBelow(root); }
};

TEST(MovesAcrossFileSystems, AKilledDisableOrEnableNeverLosesOrDoublesTheFile)
{
    testing_support::TestFolder state("moves-state");
    const std::optional<fs::path> other = otherFileSystem(state.path());
    if (!other)
        GTEST_SKIP() << "no second file system (set PELLOMARCH_OTHER_FILE_SYSTEM, or give /dev/shm a tmpfs)";
    testing_support::TestFolder windows("moves-windows", *other);
    testing_support::ScopedEnv stateHome("XDG_STATE_HOME", state.path().string());
    const fs::path root = windows / "windows";
    const HivesLetGo letGo { root };
    testing_support::makeWindowsInstallation(root);
    const fs::path live = root / StartUp / "tool.bat";
    // Large enough that a kill falls in the copy as often as around it.
    std::string bytes(1u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i * 7 % 26);
    testing_support::writeFile(live, bytes);
    const EntryName entry = *parseEntryName(MachineKind::WindowsInstallation, "common-startup/tool.bat");

    StartupSet probe(root);
    ASSERT_EQ(probe.kind(), MachineKind::WindowsInstallation);
    auto disabled = probe.setEnabled({ entry }, false);
    ASSERT_TRUE(disabled) << disabled.error();
    fs::path store;
    for (const auto& found : fs::recursive_directory_iterator(state / "pellomarch/disabled"))
        if (found.path().filename() == "tool.bat")
            store = found.path();
    ASSERT_FALSE(store.empty()) << "disable put the file in no store";
    auto enabled = probe.setEnabled({ entry }, true);
    ASSERT_TRUE(enabled) << enabled.error();

    // The writer moves the file the other way each time, as the state it finds asks.
    auto toggle = [&](bool disable) { return StartupSet(root, StartupSet::Reading::Once).setEnabled({ entry }, !disable).ok(); };
    testing_support::RandomKills killer([&] { return toggle(true) && toggle(false); });
    ASSERT_TRUE(killer.timedChangeMade());
    std::uint32_t confirmed = 0;
    int doubled = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const testing_support::KilledWriter killed = killer.killWriter(
            [&]() -> testing_support::Change {
                return [&](std::uint32_t* done) {
                    const bool ok = toggle(fs::exists(live));
                    *done = ++confirmed;
                    return ok;
                };
            },
            confirmed);
        ASSERT_TRUE(killed.error.empty()) << killed.error;
        confirmed = killed.lastWhole;
        auto [inLive, inStore] = std::pair{ fs::exists(live), fs::exists(store) };
        ASSERT_TRUE(inLive || inStore) << "the file is lost";
        for (const fs::path& copy : { live, store })
            if (fs::exists(copy)) {
                ASSERT_EQ(readFile(copy), bytes) << copy << " is torn";
            }
        doubled += inLive && inStore;
        // The next command: the move the state asks for, either way where the file is in both.
        const bool disable = inLive && (!inStore || kill % 2);
        auto next = StartupSet(root, StartupSet::Reading::Once).setEnabled({ entry }, !disable);
        ASSERT_TRUE(next) << next.error();
        std::tie(inLive, inStore) = std::pair{ fs::exists(live), fs::exists(store) };
        ASSERT_NE(inLive, inStore) << "in both places after the next command";
        ASSERT_EQ(readFile(inLive ? live : store), bytes);
        ASSERT_EQ(temporaries(live.parent_path()), std::vector<std::string>{});
        ASSERT_EQ(temporaries(store.parent_path()), std::vector<std::string>{});
    }
    RecordProperty("KilledWithinChange", killer.killedWithinChange());
    RecordProperty("LeftInBothPlaces", doubled);
    std::cout << killer.killedWithinChange() << " of " << Kills << " kills within a move, " << doubled << " left the file in both places\n";
    EXPECT_GT(killer.killedWithinChange(), Kills / 4);
}

// A move killed between its copy's link into place and the copy's own name going leaves the file in
// both places and that copy beside one of them: the next move, either way, leaves one file and no
// copy in either folder.
TEST(MovesAcrossFileSystems, AMoveCutShortAfterItsLinkLeavesNoCopyBehind)
{
    testing_support::TestFolder state("moves-state");
    const std::optional<fs::path> other = otherFileSystem(state.path());
    if (!other)
        GTEST_SKIP() << "no second file system (set PELLOMARCH_OTHER_FILE_SYSTEM, or give /dev/shm a tmpfs)";
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string copyName = ".pellomarch-" + std::to_string(ended) + "-0123456789abcdef.tmp";
    testing_support::ScopedEnv stateHome("XDG_STATE_HOME", state.path().string());
    const EntryName entry = *parseEntryName(MachineKind::WindowsInstallation, "common-startup/tool.bat");
    for (const bool disable : { true, false }) {
        SCOPED_TRACE(disable ? "disable" : "enable");
        testing_support::TestFolder windows("moves-windows", *other);
        const fs::path root = windows / "windows";
        const HivesLetGo letGo { root };
        testing_support::makeWindowsInstallation(root);
        const fs::path live = root / StartUp / "tool.bat";
        testing_support::writeFile(live, "@echo tool");
        ASSERT_TRUE(StartupSet(root).setEnabled({ entry }, false));
        fs::path store;
        for (const auto& found : fs::recursive_directory_iterator(state / "pellomarch/disabled"))
            if (found.path().filename() == "tool.bat")
                store = found.path();
        ASSERT_FALSE(store.empty());
        // As the killed enable left it: its copy at both names in the StartUp folder.
        testing_support::writeFile(live, "@echo tool");
        fs::create_hard_link(live, live.parent_path() / copyName);

        auto moved = StartupSet(root).setEnabled({ entry }, !disable);
        ASSERT_TRUE(moved) << moved.error();
        EXPECT_NE(fs::exists(live), fs::exists(store));
        EXPECT_EQ(readFile(disable ? store : live), "@echo tool");
        EXPECT_EQ(temporaries(live.parent_path()), std::vector<std::string>{});
        EXPECT_EQ(temporaries(store.parent_path()), std::vector<std::string>{});
        fs::remove_all(state / "pellomarch");
    }
}

} // namespace
