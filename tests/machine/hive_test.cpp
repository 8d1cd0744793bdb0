// The hives of an offline Windows installation: what the hive class reads and changes, how a change
// reaches the disk (nothing but the hive is left on the Windows drive), and the states in which
// Windows would take a changed hive for inconsistent, where every write is refused.

#include "machine/hive/Hive.h"
#include "machine/hive/HiveJournal.h"
#include "machine/hive/HiveStore.h"
#include "machine/hive/HiveWriteCheck.h"
#include "HiveFixture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <hivex.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace machine;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::u16string RunPath = u"Microsoft\\Windows\\CurrentVersion\\Run";

RegistryValue text(std::u16string name, const std::string& utf8)
{
    return RegistryValue{std::move(name), 1, registryText(utf8)};
}

std::vector<std::u16string> names(const Hive& hive, std::u16string_view key)
{
    std::vector<std::u16string> out;
    for (const RegistryValue& value : hive.values(key))
        out.push_back(value.name);
    return out;
}

// Every entry of a folder, for checks that nothing was left beside the hive.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class HiveTest : public testing::Test {
protected:
    void SetUp() override
    {
        writeEmptyHive(m_hive);
        ASSERT_TRUE(fillHive(m_hive, {textEntry(testing_support::RunKey, "Backup", "C:\\Tools\\backup.exe"),
                                      textEntry(testing_support::RunKey, "Übersicht", "C:\\Tools\\ueber.exe"),
                                      textEntry(testing_support::RunKey, "Notes", "C:\\Notes\\notes.exe"),
                                      HiveEntry{"Microsoft\\Windows\\CurrentVersion\\RunOnce", "", 1, {}}}));
    }

    HiveStore::Status change(const std::function<bool(Hive&)>& edit)
    {
        return HiveStore::forFile(m_hive, std::nullopt).update(edit);
    }

    std::shared_ptr<const Hive> load()
    {
        HiveStore::Status status;
        return HiveStore::forFile(m_hive, std::nullopt).load(status);
    }

    TestFolder m_tmp;
    ScopedEnv m_state{"XDG_STATE_HOME", (m_tmp / "state").string()};
    fs::path m_hive = m_tmp / "config" / "SOFTWARE";
};

TEST_F(HiveTest, ReadsKeysAndValuesInTheHivesOrderWithoutRegardToCase)
{
    auto hive = load();
    ASSERT_TRUE(hive);
    EXPECT_TRUE(hive->hasKey(u""));
    EXPECT_TRUE(hive->hasKey(u"MICROSOFT\\windows\\CurrentVersion\\run"));
    EXPECT_FALSE(hive->hasKey(u"Microsoft\\Windows\\CurrentVersion\\Run\\Nothing"));
    EXPECT_FALSE(hive->hasKey(u"Microsoft\\\\Windows"));
    EXPECT_EQ(names(*hive, RunPath), (std::vector<std::u16string>{u"Backup", u"Übersicht", u"Notes"}));
    // Windows folds every letter, not only ASCII.
    const RegistryValue* value = hive->value(RunPath, u"ÜBERSICHT");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, 1u);
    EXPECT_EQ(value->data, registryText("C:\\Tools\\ueber.exe"));

    auto subkeys = hive->subkeys(u"Microsoft\\Windows\\CurrentVersion");
    EXPECT_EQ(subkeys, (std::vector<std::u16string>{u"Run", u"RunOnce"}));
    EXPECT_EQ(hive->subkey(u"Microsoft\\Windows\\CurrentVersion", 1), u"RunOnce");
    EXPECT_EQ(hive->subkey(u"Microsoft\\Windows\\CurrentVersion", 2), std::nullopt);
    auto info = hive->keyInfo(RunPath);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->valueCount, 3u);
    EXPECT_EQ(info->subkeyCount, 0u);
}

// A damaged hive may name a key with a backslash, which no path can reach: it is not listed, so
// that every key listed opens.
TEST_F(HiveTest, AKeyNamedWithABackslashIsNotListed)
{
    {
        hive_h* h = hivex_open(m_hive.c_str(), HIVEX_OPEN_WRITE);
        ASSERT_NE(h, nullptr);
        hive_node_h microsoft = hivex_node_get_child(h, hivex_root(h), "Microsoft");
        ASSERT_NE(microsoft, 0u);
        ASSERT_NE(hivex_node_add_child(h, microsoft, "t\\tfile"), 0u);
        ASSERT_EQ(hivex_commit(h, nullptr, 0), 0);
        hivex_close(h);
    }
    auto hive = load();
    ASSERT_TRUE(hive);
    EXPECT_EQ(hive->subkeys(u"Microsoft"), (std::vector<std::u16string>{u"Windows"}));
    EXPECT_EQ(hive->keyInfo(u"Microsoft")->subkeyCount, 1u);
}

TEST_F(HiveTest, ChangesReachTheHiveAndNothingElseIsLeftBesideIt)
{
    ASSERT_EQ(change([](Hive& hive) {
                  // A value set under another spelling of a name keeps its place and spelling; a
                  // new one goes where it is asked to.
                  return hive.setValue(RunPath, text(u"backup", "C:\\Tools\\backup2.exe"), 2) && hive.setValue(RunPath, text(u"Neu", "C:\\neu.exe"), 1)
                      && hive.deleteValue(RunPath, u"notes") && hive.createKey(u"Microsoft\\New\\Deeper") == RegistryFile::CreateResult::Created;
              }),
              HiveStore::Status::Ok);
    auto hive = Hive::open(m_hive, Hive::Mode::Read);
    ASSERT_TRUE(hive);
    EXPECT_EQ(names(*hive, RunPath), (std::vector<std::u16string>{u"Backup", u"Neu", u"Übersicht"}));
    EXPECT_EQ(hive->value(RunPath, u"Backup")->data, registryText("C:\\Tools\\backup2.exe"));
    EXPECT_TRUE(hive->hasKey(u"Microsoft\\New\\Deeper"));
    EXPECT_EQ(entries(m_hive.parent_path()), std::vector<std::string>{"SOFTWARE"});
    // The store's own view follows the file.
    EXPECT_EQ(names(*load(), RunPath), names(*hive, RunPath));

    EXPECT_EQ(change([](Hive& hive) { return hive.deleteKey(u"Microsoft\\New") == RegistryFile::DeleteResult::HasSubkeys; }),
              HiveStore::Status::Ok);
    EXPECT_TRUE(load()->hasKey(u"Microsoft\\New\\Deeper"));
    EXPECT_EQ(change([](Hive& hive) { return hive.deleteKey(u"Microsoft\\New\\Deeper") == RegistryFile::DeleteResult::Deleted; }),
              HiveStore::Status::Ok);
    EXPECT_FALSE(load()->hasKey(u"Microsoft\\New\\Deeper"));
    EXPECT_TRUE(load()->hasKey(u"Microsoft\\New"));
}

// Types are numbers to the hive: one that no Windows type has comes back as it is, also once
// another value of its key has been changed.
TEST_F(HiveTest, AValueOfAnUnknownTypeKeepsItsType)
{
    ASSERT_TRUE(fillHive(m_hive, {HiveEntry{"Vendor", "Odd", 0x84, {1, 2, 3}}}));
    ASSERT_EQ(change([](Hive& hive) { return hive.setValue(u"Vendor", text(u"Plain", "x")); }), HiveStore::Status::Ok);
    const RegistryValue* odd = load()->value(u"Vendor", u"Odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->type, 0x84u);
    EXPECT_EQ(odd->data, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(HiveTest, AChangeThatDeclinesLeavesTheFileAlone)
{
    const std::string before = readFile(m_hive);
    struct stat was {};
    ::stat(m_hive.c_str(), &was);
    EXPECT_EQ(change([](Hive& hive) { return hive.deleteValue(RunPath, u"Missing"); }), HiveStore::Status::Ok);
    struct stat now {};
    ::stat(m_hive.c_str(), &now);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(readFile(m_hive), before);
}

TEST_F(HiveTest, AHiveHivexRefusesIsABadFileForReadsAndWrites)
{
    writeFile(m_hive, "no hive at all");
    HiveStore store(m_hive, std::nullopt);
    HiveStore::Status status;
    EXPECT_EQ(store.load(status), nullptr);
    EXPECT_EQ(status, HiveStore::Status::BadFile);
    EXPECT_EQ(store.update([](Hive&) { return true; }), HiveStore::Status::BadFile);
    EXPECT_EQ(readFile(m_hive), "no hive at all");
}

// A writer that died between making its temporary file and renaming it: the next writer removes
// that file, and only that one.
TEST_F(HiveTest, TheNextWriterRemovesWhatADeadWriterLeftAndNothingElse)
{
    pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const fs::path folder = m_hive.parent_path();
    const std::string leftover = ".pellomarch-" + std::to_string(dead) + "-0123456789abcdef.tmp";
    const std::string othersName = ".pellomarch-" + std::to_string(dead + 1) + "-0123456789abcdef.tmp";
    writeFile(folder / leftover, "half a hive");
    writeFile(folder / othersName, "someone else's");
    writeFile(folder / "SOFTWARE.LOG1", "Windows' own");
    {
        auto journal = HiveJournal::lock(m_hive);
        ASSERT_TRUE(journal);
        EXPECT_TRUE(journal->file().string().starts_with((m_tmp / "state/pellomarch/hives/").string())) << journal->file();
        // As the dead writer would have recorded itself.
        writeFile(journal->file(), std::to_string(dead) + "\n");
    }
    ASSERT_EQ(change([](Hive& hive) { return hive.setValue(RunPath, text(u"x", "y")); }), HiveStore::Status::Ok);
    EXPECT_EQ(entries(folder), (std::vector<std::string>{othersName, "SOFTWARE", "SOFTWARE.LOG1"}));
}

class HiveRefusalTest : public HiveTest {
protected:
    // Every change is refused with access denied, and the hive stays byte for byte; it still reads.
    void expectRefused(const std::optional<fs::path>& hibernation, const std::string& why)
    {
        const std::string before = readFile(m_hive);
        HiveStore store(m_hive, hibernation);
        std::optional<std::string> reason = store.writeRefusal();
        ASSERT_TRUE(reason);
        EXPECT_NE(reason->find(why), std::string::npos) << *reason;
        EXPECT_EQ(store.update([](Hive& hive) { return hive.setValue(RunPath, text(u"x", "y")); }), HiveStore::Status::AccessDenied);
        EXPECT_EQ(readFile(m_hive), before);
        HiveStore::Status status;
        auto hive = store.load(status);
        ASSERT_TRUE(hive);
        EXPECT_EQ(hive->values(RunPath).size(), 3u);
        EXPECT_EQ(entries(m_hive.parent_path()), std::vector<std::string>{"SOFTWARE"});
    }
};

TEST_F(HiveRefusalTest, ADirtyHiveIsNotWritten)
{
    // The secondary sequence number behind the primary: Windows did not finish writing the hive.
    markDirty(m_hive);
    EXPECT_TRUE(isDirtyHive(m_hive));
    expectRefused(std::nullopt, "transaction logs");
}

TEST_F(HiveRefusalTest, AHibernatedWindowsIsNotWritten)
{
    const fs::path hiberfil = m_tmp / "hiberfil.sys";
    for (const char* signature : {"HIBR", "hibr", "WAKE", "wake", "RSTR"}) {
        SCOPED_TRACE(signature);
        writeFile(hiberfil, std::string(signature) + std::string(60, 'x'));
        expectRefused(hiberfil, "hibernated");
        EXPECT_EQ(readFile(hiberfil), std::string(signature) + std::string(60, 'x'));
    }
    // Once Windows has resumed (or shut down fully) the signature is zero.
    writeFile(hiberfil, std::string(64, '\0'));
    EXPECT_FALSE(hiveWriteRefusal(m_hive, hiberfil));
    EXPECT_EQ(HiveStore(m_hive, hiberfil).update([](Hive& hive) { return hive.setValue(RunPath, text(u"x", "y")); }),
              HiveStore::Status::Ok);
}

TEST_F(HiveRefusalTest, AReadOnlyHiveIsNotWritten)
{
    // A read-only mount where this may mount; else an immutable file; else a file without write bits.
    const fs::path folder = m_hive.parent_path();
    struct Undo {
        std::string command;
        ~Undo() { if (!command.empty()) (void)std::system(command.c_str()); }
    } undo;
    const std::string quoted = "'" + folder.string() + "'";
    bool mounted = false;
    if (std::system(("mount --bind " + quoted + " " + quoted + " 2>/dev/null").c_str()) == 0) {
        undo.command = "umount " + quoted;
        mounted = std::system(("mount -o remount,ro,bind " + quoted + " 2>/dev/null").c_str()) == 0;
    }
    std::string why;
    if (mounted) {
        why = "mounted read-only";
    } else if (std::system(("chattr +i '" + m_hive.string() + "' 2>/dev/null").c_str()) == 0) {
        undo.command += (undo.command.empty() ? "" : "; ") + std::string("chattr -i '") + m_hive.string() + "'";
        why = "cannot be written";
    } else {
        fs::permissions(m_hive, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        why = "read-only";
    }
    RecordProperty("ReadOnlyBy", mounted ? "mount" : why);
    expectRefused(std::nullopt, why);
}

} // namespace
