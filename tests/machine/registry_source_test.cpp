// The registry sources below both front ends: Wine's text file, a regf hive and, for a Wine
// prefix, its running server; each read and changed through the same face.

#include "machine/hive/Hive.h"
#include "machine/hive/HiveRegistrySource.h"
#include "machine/hive/MachineHivesSource.h"
#include "machine/live/LiveRegistrySource.h"
#include "machine/live/PrefixRegistrySource.h"
#include "machine/live/WineServer.h"
#include "machine/registry/KeyPath.h"
#include "machine/registry/RegistryFileKeys.h"
#include "machine/registry/RegistryKeyFile.h"
#include "machine/registry/RegistryTypes.h"
#include "machine/registry/TextRegistrySource.h"
#include "machine/root/WindowsInstallation.h"
#include "HiveFixture.h"
#include "Shell.h"
#include "TestFolder.h"
#include "WinePrefix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace machine;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Status = RegistrySource::Status;

// Paths in this file are relative to HKEY_LOCAL_MACHINE, without its name. Being declared inside
// the unnamed namespace, this constant hides testing_support::RunKey, so the fixture's own key has
// to be written with its namespace.
const std::u16string RunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::u16string Kept = u"Software\\Kept\\Run";

// Gives the data bytes of a REG_SZ: UTF-16, low byte first, so u"x" becomes 78 00 00 00.
std::vector<std::uint8_t> sz(std::u16string_view text)
{
    std::vector<std::uint8_t> out;
    for (char16_t c : text)
        out.push_back(static_cast<std::uint8_t>(c & 0xFF)), out.push_back(static_cast<std::uint8_t>(c >> 8));
    // The terminating NUL is part of the stored data; without it no comparison with a source's
    // data would match.
    out.insert(out.end(), { 0, 0 });
    return out;
}

// Two layers of escaping: four backslashes here are two in the file, which stand for one in the
// key's path. The text ends inside the Sub key, so whatever a test appends without a new header
// belongs to Sub.
const char* const SystemReg = "WINE REGISTRY Version 2\n"
                              ";; All keys relative to REGISTRY\\\\Machine\n\n"
                              "#arch=win64\n\n"
                              "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n"
                              "#time=1d9f0c3a0b0c0d0\n"
                              "\"Agent\"=\"C:\\\\agent.exe\"\n"
                              "\"Other\"=\"C:\\\\other.exe\"\n\n"
                              "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\\\\Sub] 1700000000\n"
                              "#time=1d9f0c3a0b0c0d0\n";

// A source over a fresh file holding the RunKey key with Agent and Other and a subkey Sub.
struct Kind {
    // Ends up as the last part of the test's name, as "text" or "hive".
    const char* name;
    // Writes the file into the given folder and then opens a source on it, so no test sees what
    // another one changed.
    std::function<std::unique_ptr<RegistrySource>(const fs::path& folder)> make;
    bool removalsWait; // a removal is written at flush()
};

// Both kinds have to start from the same keys and values in the same order, since one set of tests
// with one set of expected results runs over them.
const Kind Kinds[] = {
    { "text", [](const fs::path& folder) -> std::unique_ptr<RegistrySource> {
          writeFile(folder / "system.reg", SystemReg);
          return std::make_unique<TextRegistrySource>(folder / "system.reg");
      },
      true },
    { "hive", [](const fs::path& folder) -> std::unique_ptr<RegistrySource> {
          // The hive is filled with a Software key of its own below its root, so the paths used
          // for the text file serve here unchanged, whatever the hive file is called.
          const fs::path hive = folder / "SOFTWARE";
          writeEmptyHive(hive);
          const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
          // EXPECT rather than ASSERT, because a failed ASSERT does a plain return and this lambda
          // has to return a source. The entry for Sub has no name and no data: it is there for its
          // key.
          EXPECT_TRUE(fillHive(hive, { textEntry(run, "Agent", "C:\\agent.exe"), textEntry(run, "Other", "C:\\other.exe"),
                                       { run + "\\Sub", "", 1, {} } }));
          return std::make_unique<HiveRegistrySource>(hive, std::nullopt);
      },
      false },
};

// Each TEST_P below runs once for each entry of Kinds. The folder is declared before the source,
// so the source is destroyed first, while its file's folder is still there.
class RegistrySourceTest : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override { m_source = GetParam().make(m_folder.path()); }
    // Reads the file from the disk each time, so that a comparison shows what was written and not
    // what the source holds in memory.
    std::string bytes() const { return readFile(m_source->file()); }

    TestFolder m_folder;
    std::unique_ptr<RegistrySource> m_source;
};

TEST_P(RegistrySourceTest, AMoveBetweenKeysIsOneChange)
{
    RegistrySource::Outcome outcome;
    auto keys = m_source->read({ RunKey }, outcome);
    ASSERT_TRUE(keys) << outcome.reason;
    ASSERT_EQ(keys->values(RunKey).size(), 2u);
    // Subkeys come as bare names, not as whole paths.
    EXPECT_EQ(keys->subkeys(RunKey), std::vector<std::u16string>{ u"Sub" });
    ASSERT_TRUE(keys->value(RunKey, u"agent")); // names compare without regard to case
    EXPECT_EQ(keys->value(RunKey, u"agent")->data, sz(u"C:\\agent.exe"));

    // The list names both keys the edit touches. The && chain stops at the first step that fails
    // and hands its false to update(), which then declines the whole change.
    outcome = m_source->update({ RunKey, Kept }, [](RegistryEdit& edit) {
        // A copy is taken before the deletion, as the value is set elsewhere from it. Kept does
        // not exist yet, so it is created before it can take a value.
        std::optional<RegistryValue> agent = edit.value(RunKey, u"Agent");
        return agent && edit.createKey(Kept) && edit.setValue(Kept, *agent) && edit.deleteValue(RunKey, u"Agent");
    });
    ASSERT_TRUE(outcome.ok()) << outcome.reason;
    keys = m_source->read({ RunKey, Kept }, outcome);
    ASSERT_TRUE(keys);
    EXPECT_FALSE(keys->value(RunKey, u"Agent"));
    ASSERT_TRUE(keys->value(Kept, u"Agent"));
    // A move has to carry the type and the exact bytes, not just the name.
    EXPECT_EQ(keys->value(Kept, u"Agent")->type, REG_SZ);
    EXPECT_EQ(keys->value(Kept, u"Agent")->data, sz(u"C:\\agent.exe"));
    EXPECT_TRUE(keys->value(RunKey, u"Other"));
}

TEST_P(RegistrySourceTest, NothingIsWrittenWhenTheChangeOrTheRecordBeforeItDeclines)
{
    const std::string before = bytes();
    auto deleteAgent = [](RegistryEdit& edit) { return edit.deleteValue(RunKey, u"Agent"); };
    // A callback that returns false is reported as Declined, a status apart from a failure to read
    // or write.
    EXPECT_EQ(m_source->update({ RunKey }, [](RegistryEdit&) { return false; }).status, Status::Declined);
    EXPECT_EQ(bytes(), before);

    // The record is asked for once the change is made and before anything is written.
    int asked = 0;
    // The comma operator counts the call and then yields false, so the same lambda both records
    // that it was asked and refuses.
    EXPECT_EQ(m_source->update({ RunKey }, deleteAgent, [&] { return ++asked, false; }).status, Status::Declined);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(bytes(), before);

    // A key with subkeys is not deleted, and nothing else of that change is written.
    auto deleteRun = [](RegistryEdit& edit) { return edit.deleteValue(RunKey, u"Other") && edit.deleteKey(RunKey); };
    // Deleting Other succeeds in the edit, then deleting Run fails because Sub is below it. The
    // callback's false has to undo the first step too, which the unchanged bytes show.
    EXPECT_EQ(m_source->update({ RunKey }, deleteRun).status, Status::Declined);
    EXPECT_EQ(bytes(), before);

    EXPECT_TRUE(m_source->update({ RunKey }, deleteAgent, [&] { return ++asked, true; }).ok());
    // Two in all: one for the refused record and one for this one. The change that failed in
    // between was given no record callback.
    EXPECT_EQ(asked, 2);
    EXPECT_NE(bytes(), before);
}

TEST_P(RegistrySourceTest, AMissingFileIsSaidToBeMissing)
{
    // The file goes after the source was made, so it is the reading itself that has to notice.
    fs::remove(m_source->file());
    RegistrySource::Outcome outcome;
    EXPECT_FALSE(m_source->read({ RunKey }, outcome));
    EXPECT_EQ(outcome.status, Status::Missing);
    EXPECT_NE(outcome.reason.find(m_source->file().string()), std::string::npos) << outcome.reason;
    // Asking for a key must not bring an empty file into being.
    EXPECT_FALSE(fs::exists(m_source->file()));
}

// What a handle of the registry functions keeps: the key, its direct subkeys with their times, and
// for a missing key whether its parent is there (a deleted handle's key from a missing one).
TEST_P(RegistrySourceTest, AKeyFileHoldsTheKeyItsSubkeysAndAMissingKeysParent)
{
    RegistrySource::Outcome outcome;
    std::shared_ptr<const RegistryFile> file = m_source->keyFile(RunKey, true, outcome);
    ASSERT_TRUE(file) << outcome.reason;
    ASSERT_TRUE(file->hasKey(RunKey));
    // Values keep the order in which they were stored, which the indexes below rely on.
    const std::vector<RegistryValue> values = file->values(RunKey);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, u"Agent");
    EXPECT_EQ(values[0].data, sz(u"C:\\agent.exe"));
    EXPECT_EQ(values[1].name, u"Other");
    EXPECT_EQ(file->subkeys(RunKey), std::vector<std::u16string>{ u"Sub" });
    auto keys = m_source->read({ RunKey + u"\\Sub" }, outcome);
    ASSERT_TRUE(keys);
    ASSERT_TRUE(file->keyInfo(RunKey + u"\\Sub"));
    // The time is compared with what read() reports and not with a literal, since the hive's
    // entries are made without naming a time.
    EXPECT_EQ(file->keyInfo(RunKey + u"\\Sub")->written.fileTime, keys->header(RunKey + u"\\Sub")->written.fileTime);

    struct Case {
        std::u16string path;
        bool parentThere;
    };
    // Run exists, so the first missing key has its parent in the file. For Software\Nothing\Deeper
    // the parent Software\Nothing is missing as well.
    const Case cases[] = { { RunKey + u"\\Missing", true }, { u"Software\\Nothing\\Deeper", false } };
    for (const Case& c : cases) {
        file = m_source->keyFile(c.path, true, outcome);
        // A missing key still gives a file and no null pointer; hasKey() is what tells that the
        // key is absent.
        ASSERT_TRUE(file) << outcome.reason;
        EXPECT_FALSE(file->hasKey(c.path));
        EXPECT_EQ(file->hasKey(std::u16string(keyParent(c.path))), c.parentThere);
    }
}

// What a source that keeps no text of Wine's hands out for one key: the key's class, time and
// values, its subkeys' classes and times, and nothing else of the registry.
TEST(RegistryKeyFile, AKeyIsCopiedWithItsSubkeysHeadersAndNothingMore)
{
    // The class and Inner land in Sub, the last header of SystemReg. Deeper is a level too far
    // down and Elsewhere lies outside RunKey, so both must stay out of the copy.
    const std::string text = std::string(SystemReg) + "#class=\"Tasks\"\n\"Inner\"=dword:00000007\n"
        + "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\\\\Sub\\\\Deeper] 1700000001\n\"x\"=\"y\"\n"
        + "\n[Software\\\\Elsewhere] 1700000000\n";
    std::optional<RegistryFile> parsed = RegistryFile::parse(text);
    ASSERT_TRUE(parsed);
    const RegistryFileKeys keys(std::make_shared<const RegistryFile>(std::move(*parsed)));

    std::shared_ptr<const RegistryFile> file = keyFileOf(keys, RunKey, true);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->values(RunKey).size(), 2u);
    EXPECT_EQ(file->keyInfo(RunKey)->written.fileTime, keys.header(RunKey)->written.fileTime);
    const std::u16string sub = RunKey + u"\\Sub";
    ASSERT_TRUE(file->keyInfo(sub));
    EXPECT_EQ(file->keyInfo(sub)->className, u"Tasks");
    // The #time line and the number after the header are two fields: the first is hexadecimal and
    // goes to fileTime, the second is decimal and goes to unixSeconds.
    EXPECT_EQ(file->keyInfo(sub)->written.fileTime, 0x1d9f0c3a0b0c0d0u);
    EXPECT_EQ(file->keyInfo(sub)->written.unixSeconds, 1700000000);
    // Sub does hold Inner in the parsed text, so an empty list here shows that a subkey comes with
    // its header and without its values.
    EXPECT_TRUE(file->values(sub).empty());
    EXPECT_FALSE(file->hasKey(sub + u"\\Deeper"));
    EXPECT_FALSE(file->hasKey(u"Software\\Elsewhere"));

    // The empty path is the root. No header in the text names Software alone; it exists as the
    // parent of longer paths, and still has to be listed.
    file = keyFileOf(keys, u"", true);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->subkeys(u""), std::vector<std::u16string>{ u"Software" });
    EXPECT_FALSE(file->hasKey(u"Software\\Microsoft"));
}

// A handle's file is behind once the source's count moves: a change through the source moves it,
// a reading that finds nothing new does not.
TEST_P(RegistrySourceTest, AChangeMovesTheCountAndTheNextKeyFileHoldsIt)
{
    RegistrySource::Outcome outcome;
    ASSERT_TRUE(m_source->keyFile(RunKey, true, outcome)) << outcome.reason;
    // The count is taken after a first reading, because that reading may itself move it.
    const std::uint64_t count = m_source->generation();
    ASSERT_TRUE(m_source->keyFile(RunKey, false, outcome));
    EXPECT_EQ(m_source->generation(), count);

    outcome = m_source->update({ RunKey }, [](RegistryEdit& edit) { return edit.setValue(RunKey, { u"Added", REG_SZ, sz(u"x") }); });
    ASSERT_TRUE(outcome.ok()) << outcome.reason;
    // The test asks that the count differs, not by how much: a holder of an old file has nothing
    // to do but compare.
    EXPECT_NE(m_source->generation(), count);
    std::shared_ptr<const RegistryFile> file = m_source->keyFile(RunKey, false, outcome);
    ASSERT_TRUE(file) << outcome.reason;
    EXPECT_TRUE(file->value(RunKey, u"Added"));
}

// A removal says what it found; Wine's text file makes it in this process at once and writes it,
// with any others, at the flush.
TEST_P(RegistrySourceTest, ARemovalSaysWhatItFoundAndIsWrittenWhenTheSourceSays)
{
    const std::string before = bytes();
    // One Removal serves all the calls below, so each call has to set its fields anew: keyFound,
    // for one, must go from true back to false for the missing key.
    RegistrySource::Removal removal;
    ASSERT_TRUE(m_source->removeValue(RunKey, u"agent", removal).ok());
    EXPECT_TRUE(removal.keyFound);
    EXPECT_TRUE(removal.removed);
    EXPECT_EQ(removal.waits, GetParam().removalsWait);
    // Compares two truths: the text file must still be as it was, while the hive must already have
    // changed.
    EXPECT_EQ(bytes() == before, GetParam().removalsWait);
    RegistrySource::Outcome outcome;
    std::shared_ptr<const RegistryFile> file = m_source->keyFile(RunKey, false, outcome);
    ASSERT_TRUE(file) << outcome.reason;
    // The removal shows in the next key file even where it has not been written yet.
    EXPECT_FALSE(file->value(RunKey, u"Agent"));
    EXPECT_TRUE(file->value(RunKey, u"Other"));
    // For the hive nothing is waiting at this point, and the flush has to succeed all the same.
    ASSERT_TRUE(m_source->flush().ok());
    EXPECT_NE(bytes(), before);

    const std::string removed = bytes();
    ASSERT_TRUE(m_source->removeValue(RunKey, u"Agent", removal).ok());
    EXPECT_TRUE(removal.keyFound);
    EXPECT_FALSE(removal.removed);
    ASSERT_TRUE(m_source->removeValue(u"Software\\Nothing", u"Agent", removal).ok());
    EXPECT_FALSE(removal.keyFound);
    EXPECT_FALSE(removal.removed);
    ASSERT_TRUE(m_source->flush().ok());
    // Removals that found nothing must leave nothing for the flush to write.
    EXPECT_EQ(bytes(), removed);
}

// The name function must give a unique name of letters, digits or underscores for each parameter,
// as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Sources, RegistrySourceTest, testing::ValuesIn(Kinds),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// Only the keys asked for are read at first; a fault there is named by its line in the file.
TEST(TextRegistrySource, AFaultInAKeyAskedForNamesItsLineInTheWholeFile)
{
    TestFolder folder;
    std::string text = SystemReg;
    // The filler moves the broken key far down, so a line counted from the start of that key could
    // not pass for one counted from the start of the file.
    for (int i = 0; i < 30; ++i)
        text += "\n[Software\\\\Filler" + std::to_string(i) + "] 1700000000\n\"v\"=\"x\"\n";
    // SystemReg has 12 line ends and the filler 30 times 3, which makes 102. The blank line is
    // then 103, the header 104, the first StartUp 105 and the second 106.
    const auto line = std::count(text.begin(), text.end(), '\n') + 4; // the second StartUp
    text += "\n[Software\\\\Broken] 1700000000\n\"StartUp\"=\"a\"\n\"StartUp\"=\"b\"\n";
    writeFile(folder / "system.reg", text);
    TextRegistrySource source(folder / "system.reg");

    RegistrySource::Outcome outcome;
    // The fault lies in a key that was not asked for, so it does not stop this reading.
    EXPECT_TRUE(source.read({ RunKey }, outcome)) << outcome.reason;
    // One bad key among those asked for fails the whole reading; the good one is not handed out
    // alone.
    EXPECT_FALSE(source.read({ RunKey, u"Software\\Broken" }, outcome));
    EXPECT_EQ(outcome.status, Status::BadFile);
    EXPECT_NE(outcome.reason.find("line " + std::to_string(line)), std::string::npos) << outcome.reason;
}

// HKEY_LOCAL_MACHINE of an offline Windows: its hives are its only subkeys, a change goes to the
// one hive its keys lie in, and nothing is made beside them.
TEST(MachineHivesSource, TheMachineKeyHoldsItsHivesAndChangesOnlyThem)
{
    TestFolder folder;
    const fs::path root = folder / "win";
    // The entry goes into the installation's SOFTWARE hive; the SYSTEM hive is added empty below,
    // so that there are two to tell apart.
    makeWindowsInstallation(root, { textEntry(testing_support::RunKey, "Agent", "C:\\agent.exe") });
    writeEmptyHive(root / "Windows/System32/config/SYSTEM");
    // Points the state folder into the test folder before the source is made, so that the user's
    // own is left alone.
    ScopedEnv state("XDG_STATE_HOME", (folder / "state").string());
    std::optional<WindowsInstallation> windows = WindowsInstallation::at(root);
    ASSERT_TRUE(windows);
    MachineHivesSource source(*windows);
    const std::u16string run = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

    RegistrySource::Outcome outcome;
    std::shared_ptr<const RegistryFile> file = source.keyFile(u"", true, outcome);
    ASSERT_TRUE(file) << outcome.reason;
    EXPECT_EQ(file->subkeys(u""), (std::vector<std::u16string>{ u"SOFTWARE", u"SYSTEM" }));
    // Asked for in lower case and then looked up in the usual spelling: case does not matter on
    // either side.
    file = source.keyFile(u"software\\microsoft\\windows\\currentversion\\run", true, outcome);
    ASSERT_TRUE(file) << outcome.reason;
    EXPECT_TRUE(file->value(run, u"Agent"));

    // Neither the machine key itself nor a name that no hive answers to can take a change.
    EXPECT_FALSE(source.writableAt(u""));
    EXPECT_FALSE(source.writableAt(u"Elsewhere"));
    EXPECT_TRUE(source.writableAt(run));
    const std::string system = readFile(root / "Windows/System32/config/SYSTEM");
    EXPECT_EQ(source.update({ u"Elsewhere" }, [](RegistryEdit& edit) { return edit.createKey(u"Elsewhere"); }).status, Status::Refused);
    // The edit does nothing and agrees, yet it is refused: the list of keys alone decides, and
    // these two lie in different hives.
    EXPECT_EQ(source.update({ run, u"SYSTEM\\Setup" }, [](RegistryEdit&) { return true; }).status, Status::Refused);
    // A hive's own root stays.
    EXPECT_EQ(source.update({ u"SYSTEM" }, [](RegistryEdit& edit) { return edit.deleteKey(u"SYSTEM"); }).status, Status::Declined);
    ASSERT_TRUE(source.update({ u"SYSTEM\\Setup" }, [](RegistryEdit& edit) { return edit.createKey(u"SYSTEM\\Setup"); }).ok());
    EXPECT_NE(readFile(root / "Windows/System32/config/SYSTEM"), system);

    RegistrySource::Removal removal;
    ASSERT_TRUE(source.removeValue(run, u"Agent", removal).ok());
    EXPECT_TRUE(removal.removed);
    EXPECT_FALSE(removal.waits);
    // Opens the hive without the source to see what is on the disk. Paths inside a hive start
    // below its root, so the leading SOFTWARE is left off.
    auto hive = Hive::open(root / "Windows/System32/config/SOFTWARE", Hive::Mode::Read);
    ASSERT_TRUE(hive);
    EXPECT_TRUE(hive->values(u"Microsoft\\Windows\\CurrentVersion\\Run").empty());
}

// What a change sends to a server: the value is set where it goes before it is deleted where it
// was, and a key is emptied of subkeys before it goes, so that a kill midway loses nothing.
TEST(LiveRegistrySource, AnImportCopiesBeforeItDeletes)
{
    using Kind = RegeditChange::Kind;
    std::string text = std::string(SystemReg) + "\n[Software\\\\Old] 1\n\n[Software\\\\Old\\\\Deeper] 1\n";
    std::optional<RegistryFile> before = RegistryFile::parse(text);
    ASSERT_TRUE(before);
    // A copy, so that the edits below leave the first state as it was for the comparison.
    RegistryFile after = *before;
    const RegistryTime now = RegistryTime::now();
    // Deeper goes first, so that Old has no subkeys left when its own turn comes.
    ASSERT_EQ(after.deleteKey(u"Software\\Old\\Deeper", now), RegistryFile::DeleteResult::Deleted);
    ASSERT_EQ(after.deleteKey(u"Software\\Old", now), RegistryFile::DeleteResult::Deleted);
    ASSERT_TRUE(after.deleteValue(RunKey, u"Agent", now));
    ASSERT_EQ(after.createKey(Kept, u"", now), RegistryFile::CreateResult::Created);
    ASSERT_TRUE(after.setValue(Kept, *before->value(RunKey, u"Agent"), now));

    // The edits above deleted before they created, and this list names Old before Deeper and Kept
    // last. The expected order below follows neither, so it has to come from differences() itself.
    const std::vector<RegeditChange> changes = LiveRegistrySource::differences(
        *before, after, u"HKEY_LOCAL_MACHINE", { u"Software\\Old", RunKey, u"Software\\Old\\Deeper", Kept });
    std::vector<std::pair<Kind, std::u16string>> got;
    // Flattens a change to "key" or "key:value", so that the whole sequence can be compared at
    // once.
    for (const RegeditChange& change : changes)
        got.emplace_back(change.kind, change.key + (change.value.name.empty() ? u"" : u":" + change.value.name));
    const std::u16string hklm = u"HKEY_LOCAL_MACHINE\\";
    const std::vector<std::pair<Kind, std::u16string>> expected = {
        { Kind::CreateKey, hklm + Kept },
        { Kind::SetValue, hklm + Kept + u":Agent" },
        { Kind::DeleteValue, hklm + RunKey + u":Agent" },
        { Kind::DeleteKey, hklm + u"Software\\Old\\Deeper" },
        { Kind::DeleteKey, hklm + u"Software\\Old" },
    };
    EXPECT_EQ(got, expected);
}

// A process that holds the server's lock but is no Wine: a server that cannot be asked. The file
// is read with a note and nothing is written behind it.
TEST(PrefixRegistrySource, AServerThatCannotBeAskedIsNeverWrittenBehind)
{
    TestFolder prefix;
    writeFile(prefix / "system.reg", SystemReg);
    const fs::path lock = WineServer::lockFiles(prefix.path()).front();
    fs::create_directories(lock.parent_path());
    // Done in a destructor, since a failed ASSERT leaves the test at once and would skip a cleanup
    // at its end.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() { fs::remove_all(folder); }
    } cleanup{ lock.parent_path() };
    // The child reports through this pipe once it has tried for the lock; without that the source
    // could look before the lock is held.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The holder has to be another process: fcntl locks belong to a process and do not conflict
    // with its own.
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        // The empty braces leave start and length at zero, which covers the whole file.
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        char done = ::fcntl(fd, F_SETLK, &l) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(done, 'y');

    PrefixRegistrySource source(prefix.path(), PrefixRegistrySource::Which::Machine);
    RegistrySource::Outcome outcome;
    auto keys = source.read({ RunKey }, outcome);
    ASSERT_TRUE(keys) << outcome.reason;
    EXPECT_TRUE(keys->value(RunKey, u"Agent"));
    // The reading succeeds from the file, and the note warns that the server may hold something
    // newer.
    EXPECT_NE(outcome.note.find("newer"), std::string::npos) << outcome.note;
    EXPECT_TRUE(source.writeRefusal());
    outcome = source.update({ RunKey }, [](RegistryEdit& edit) { return edit.deleteValue(RunKey, u"Agent"); });
    EXPECT_EQ(outcome.status, Status::Refused);
    // The refusal has to name the prefix, so that its reader knows which server stands in the way.
    EXPECT_NE(outcome.reason.find(prefix.path().string()), std::string::npos) << outcome.reason;
    EXPECT_EQ(readFile(prefix / "system.reg"), SystemReg);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// A server our Wine reaches: it is the truth, and the file behind it is never written.
TEST(PrefixRegistrySource, AServerThatRunsIsReadAndChangedThroughIt)
{
    if (!installed("wineboot") || !installed("wineserver"))
        GTEST_SKIP() << "Wine is not installed";
    TestFolder folder;
    const fs::path prefix = folder / "prefix";
    ASSERT_TRUE(makeWinePrefix(prefix));
    // Declared after the folder, so it is destroyed before it and the server is stopped while the
    // prefix still exists.
    WineServerStop stop(prefix);
    const std::string env = wineEnv(prefix);
    // With -p the server stays after its last client has gone; otherwise it could end between the
    // commands below.
    ASSERT_EQ(runShell(env + "wineserver -p >/dev/null 2>&1").status, 0);
    ASSERT_TRUE(waitUntil([&] { return WineServer::isRunning(prefix); }));
    ASSERT_EQ(runShell(env + "wine reg add 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /v FromWine /d 'C:\\x.exe' /f"
                       " </dev/null >/dev/null 2>&1").status, 0);
    // Taken once the server holds FromWine, as the state the file must still be in after each
    // change made below.
    const std::string file = readFile(prefix / "system.reg");

    PrefixRegistrySource source(prefix, PrefixRegistrySource::Which::Machine);
    RegistrySource::Outcome outcome;
    auto keys = source.read({ RunKey, Kept }, outcome);
    ASSERT_TRUE(keys) << outcome.reason;
    // No note, as the answer comes from the server and not from a file that may be behind it.
    EXPECT_TRUE(outcome.note.empty()) << outcome.note;
    ASSERT_TRUE(keys->value(RunKey, u"FromWine"));
    EXPECT_FALSE(keys->hasKey(Kept));

    outcome = source.update({ RunKey, Kept }, [](RegistryEdit& edit) {
        std::optional<RegistryValue> moved = edit.value(RunKey, u"FromWine");
        return moved && edit.createKey(Kept) && edit.setValue(Kept, *moved) && edit.deleteValue(RunKey, u"FromWine");
    });
    ASSERT_TRUE(outcome.ok()) << outcome.reason;
    EXPECT_EQ(readFile(prefix / "system.reg"), file);
    keys = source.read({ RunKey, Kept }, outcome);
    ASSERT_TRUE(keys) << outcome.reason;
    EXPECT_FALSE(keys->value(RunKey, u"FromWine"));
    ASSERT_TRUE(keys->value(Kept, u"FromWine"));
    EXPECT_EQ(keys->value(Kept, u"FromWine")->data, sz(u"C:\\x.exe"));
    // Asks Wine's own tool, so the move is confirmed by a client that shares nothing with the
    // source.
    ShellOutput query = runShell(env + "wine reg query 'HKLM\\Software\\Kept\\Run' </dev/null 2>&1");
    EXPECT_NE(query.text.find("FromWine"), std::string::npos) << query.text;

    // The registry functions' key files come from the server too, and so do their removals.
    std::shared_ptr<const RegistryFile> held = source.keyFile(u"Software\\Kept", true, outcome);
    ASSERT_TRUE(held) << outcome.reason;
    EXPECT_EQ(held->subkeys(u"Software\\Kept"), std::vector<std::u16string>{ u"Run" });
    held = source.keyFile(Kept + u"\\Missing", true, outcome);
    ASSERT_TRUE(held) << outcome.reason;
    EXPECT_FALSE(held->hasKey(Kept + u"\\Missing"));
    EXPECT_TRUE(held->hasKey(Kept));
    const std::uint64_t count = source.generation();
    RegistrySource::Removal removal;
    ASSERT_TRUE(source.removeValue(Kept, u"FromWine", removal).ok());
    EXPECT_TRUE(removal.removed);
    // The server takes the removal at once, so nothing is left for a flush, though the file behind
    // it stays as it was.
    EXPECT_FALSE(removal.waits);
    EXPECT_NE(source.generation(), count);
    held = source.keyFile(Kept, false, outcome);
    ASSERT_TRUE(held) << outcome.reason;
    EXPECT_FALSE(held->value(Kept, u"FromWine"));
    EXPECT_EQ(readFile(prefix / "system.reg"), file);
}

} // namespace
