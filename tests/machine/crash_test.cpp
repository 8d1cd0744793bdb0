// A writer killed at random moments, hundreds of times, on a system.reg that `wineboot -i` made:
// after every kill the file parses and holds the state before or after the change that was under
// way, the rest of the file is as Wine wrote it, and the next writer gets the lock at once.

#include "machine/registry/RegistryStore.h"
#include "RandomKills.h"
#include "Shell.h"
#include "TestFolder.h"
#include "registry_sample.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using machine::RegistryFile;
using machine::RegistryStore;
using machine::RegistryTime;
using machine::RegistryValue;
using testing_support::KilledWriter;
using testing_support::RandomKills;
using testing_support::readFile;
using testing_support::TestFolder;

namespace {

const std::u16string RunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string RunSection = "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] ";

std::u16string entryName(std::uint32_t n)
{
    std::string name = "Entry " + std::to_string(n);
    return { name.begin(), name.end() };
}

std::uint32_t counterOf(const RegistryFile& file)
{
    auto counter = file.value(RunKey, u"Counter");
    if (!counter || counter->data.size() != 4)
        return 0;
    return counter->data[0] | counter->data[1] << 8 | counter->data[2] << 16 | std::uint32_t(counter->data[3]) << 24;
}

// Change n+1 of the sequence: the counter (the key's first value) goes to n+1 and "Entry n+1"
// joins the key.
RegistryStore::Status nextChange(RegistryStore& store, std::uint32_t* done = nullptr)
{
    return store.update([&](RegistryFile& file) {
        std::uint32_t n = counterOf(file) + 1;
        std::string path = "C:\\Program Files\\Entry\\" + std::to_string(n) + ".exe";
        std::vector<std::uint8_t> text;
        for (char c : path)
            text.insert(text.end(), { static_cast<std::uint8_t>(c), 0 });
        text.insert(text.end(), { 0, 0 });
        auto time = RegistryTime::now();
        if (!file.setValue(RunKey, { u"Counter", 4, { std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24) } }, time)
            || !file.setValue(RunKey, { entryName(n), 1, text }, time))
            return false;
        if (done)
            *done = n;
        return true;
    });
}

// The file outside the Run key's section.
std::pair<std::string, std::string> aroundRunKey(const std::string& bytes)
{
    auto begin = bytes.find(RunSection);
    if (begin == std::string::npos)
        return {};
    auto end = bytes.find("\n[", begin + 1);
    return { bytes.substr(0, begin), end == std::string::npos ? std::string() : bytes.substr(end) };
}

// The child's writer: a store of its own, so that its lock dies with it.
testing_support::Change writer(const std::filesystem::path& file)
{
    auto store = std::make_shared<RegistryStore>(file);
    return [store](std::uint32_t* done) { return nextChange(*store, done) == RegistryStore::Status::Ok; };
}

} // namespace

TEST(CrashConsistency, WriterKilledAtRandomLeavesTheStateBeforeOrAfterItsChange)
{
    if (!testing_support::installed("wineboot"))
        GTEST_SKIP() << "Wine is not installed";
    TestFolder folder;
    const auto file = folder / "system.reg";
    std::filesystem::copy_file(testing_support::wineSampleRegistry(), file);
    const auto original = aroundRunKey(readFile(file));
    ASSERT_FALSE(original.first.empty());
    ASSERT_FALSE(original.second.empty());

    RegistryStore parentStore(file);
    RandomKills killer([&] { return nextChange(parentStore) == RegistryStore::Status::Ok; });
    ASSERT_TRUE(killer.timedChangeMade());

    std::uint32_t confirmed = 1;
    constexpr int Kills = 200;
    for (int kill = 0; kill < Kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const KilledWriter killed = killer.killWriter([&] { return writer(file); }, confirmed);
        ASSERT_EQ(killed.error, "");

        std::string bytes = readFile(file);
        std::string error;
        auto parsed = RegistryFile::parse(bytes, &error);
        ASSERT_TRUE(parsed) << error;
        std::uint32_t counter = counterOf(*parsed);
        ASSERT_TRUE(killed.leaves(counter)) << "counter " << counter << ", last change whole " << killed.lastWhole
                                            << (killed.withinChange ? "" : ", killed between changes");
        auto values = parsed->values(RunKey);
        ASSERT_EQ(values.size(), counter + 1u);
        for (std::uint32_t n = 1; n <= counter; ++n)
            ASSERT_EQ(values[n].name, entryName(n));
        ASSERT_TRUE(aroundRunKey(bytes) == original) << "a change reached beyond the Run key";

        // The lock died with its holder. A killed writer leaves at most its one temporary file,
        // which the next writer (every tenth time ours, to keep the loop short) removes.
        int lock = ::open(parentStore.lockFile().c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        ::close(lock);
        auto entries = std::distance(std::filesystem::directory_iterator(folder.path()), {});
        ASSERT_TRUE(entries == 2 || entries == 3) << entries << " entries beside the file and its lock";
        confirmed = counter;
        if (kill % 10 == 9) {
            ASSERT_EQ(nextChange(parentStore, &confirmed), RegistryStore::Status::Ok);
            ASSERT_EQ(confirmed, counter + 1);
            ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << "a temporary file stayed";
        }
    }
    RecordProperty("KilledWithinChange", killer.killedWithinChange());
    RecordProperty("ChangeMicroseconds", static_cast<int>(killer.changeTime().count()));
    // Not a timing check: without kills inside changes the test would show nothing.
    EXPECT_GT(killer.killedWithinChange(), Kills / 4);
}
