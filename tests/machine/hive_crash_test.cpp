// A writer of a hive killed at random moments, over a hundred times: after every kill hivex opens
// the hive and it holds the state before or after the change under way, the rest of the hive is
// as it was, and only the writer's own temporary file can be left, until the next writer comes.

#include "machine/hive/Hive.h"
#include "machine/hive/HiveStore.h"
#include "HiveFixture.h"
#include "RandomKills.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace machine;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::u16string RunPath = u"Microsoft\\Windows\\CurrentVersion\\Run";
const std::u16string OtherPath = u"Classes\\txtfile\\shell\\open\\command";

std::u16string entryName(std::uint32_t n)
{
    std::string name = "Entry " + std::to_string(n);
    return {name.begin(), name.end()};
}

std::uint32_t counterOf(const Hive& hive)
{
    const RegistryValue* counter = hive.value(RunPath, u"Counter");
    if (!counter || counter->data.size() != 4)
        return 0;
    return counter->data[0] | counter->data[1] << 8 | counter->data[2] << 16 | std::uint32_t(counter->data[3]) << 24;
}

// Change n+1: the counter goes to n+1 and "Entry n+1" joins the Run key.
HiveStore::Status nextChange(HiveStore& store, std::uint32_t* done = nullptr)
{
    return store.update([&](Hive& hive) {
        std::uint32_t n = counterOf(hive) + 1;
        std::vector<std::uint8_t> count{std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)};
        if (!hive.setValue(RunPath, {u"Counter", 4, count})
            || !hive.setValue(RunPath, {entryName(n), 1, registryText("C:\\Entry\\" + std::to_string(n) + ".exe")}))
            return false;
        if (done)
            *done = n;
        return true;
    });
}

// The child's writer: a store of its own, so that its lock dies with it.
Change writer(const fs::path& file)
{
    auto store = std::make_shared<HiveStore>(file, std::nullopt);
    return [store](std::uint32_t* done) { return nextChange(*store, done) == HiveStore::Status::Ok; };
}

std::size_t entriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

} // namespace

TEST(HiveCrashTest, WriterKilledAtRandomLeavesTheStateBeforeOrAfterItsChange)
{
    TestFolder folder;
    ScopedEnv state("XDG_STATE_HOME", (folder / "state").string());
    const fs::path hive = folder / "config" / "SOFTWARE";
    writeEmptyHive(hive);
    // Some bulk beside the Run key, so that a commit takes a moment to write.
    std::vector<HiveEntry> bulk{HiveEntry{RunKey, "", 1, {}}, textEntry("Classes\\txtfile\\shell\\open\\command", "Program", "notepad.exe %1")};
    for (int i = 0; i < 300; ++i)
        bulk.push_back(textEntry("Classes\\.ext" + std::to_string(i), "Content", std::string(200, 'a' + i % 26)));
    ASSERT_TRUE(fillHive(hive, bulk));

    HiveStore parentStore(hive, std::nullopt);
    RandomKills killer([&] { return nextChange(parentStore) == HiveStore::Status::Ok; });
    ASSERT_TRUE(killer.timedChangeMade());

    std::uint32_t confirmed = 1;
    constexpr int Kills = 120;
    for (int kill = 0; kill < Kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const KilledWriter killed = killer.killWriter([&] { return writer(hive); }, confirmed);
        ASSERT_EQ(killed.error, "");

        std::unique_ptr<Hive> opened = Hive::open(hive, Hive::Mode::Read);
        ASSERT_TRUE(opened) << "hivex does not open the hive";
        std::uint32_t counter = counterOf(*opened);
        ASSERT_TRUE(killed.leaves(counter)) << "counter " << counter << ", last change whole " << killed.lastWhole
                                            << (killed.withinChange ? "" : ", killed between changes");
        const auto& values = opened->values(RunPath);
        ASSERT_EQ(values.size(), counter + 1u);
        for (std::uint32_t n = 1; n <= counter; ++n)
            ASSERT_EQ(values[n].name, entryName(n));
        ASSERT_EQ(opened->values(OtherPath).size(), 1u) << "a change reached beyond the Run key";
        ASSERT_EQ(opened->subkeys(u"Classes").size(), 301u);

        // At most the killed writer's temporary file, which the next writer (every tenth time
        // ours, to keep the loop short) removes.
        std::size_t beside = entriesIn(hive.parent_path());
        ASSERT_TRUE(beside == 1 || beside == 2) << beside << " entries in the hive's folder";
        confirmed = counter;
        if (kill % 10 == 9) {
            ASSERT_EQ(nextChange(parentStore, &confirmed), HiveStore::Status::Ok);
            ASSERT_EQ(confirmed, counter + 1);
            ASSERT_EQ(entriesIn(hive.parent_path()), 1u) << "a temporary file stayed";
        }
    }
    RecordProperty("KilledWithinChange", killer.killedWithinChange());
    RecordProperty("ChangeMicroseconds", static_cast<int>(killer.changeTime().count()));
    // Not a timing check: without kills inside changes the test would show nothing.
    EXPECT_GT(killer.killedWithinChange(), Kills / 4);
}
