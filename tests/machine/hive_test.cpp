// The hives of an offline Windows installation: what the hive class reads and changes, how a change
// reaches the disk (nothing but the hive is left on the Windows drive), and the states in which
// Windows would take a changed hive for inconsistent, where every write is refused.

#include "machine/files/FileReplace.h"
#include "machine/hive/Hive.h"
#include "machine/hive/HiveJournal.h"
#include "machine/hive/HiveStore.h"
#include "machine/hive/HiveWriteCheck.h"
#include "HiveFixture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <hivex.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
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

    TestFolder m_tmp{"hive", testing_support::sharedTemporaryFolder()}; // other users write in it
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
    EXPECT_EQ(hive->subkeys(RunPath), std::vector<std::u16string>{});
    EXPECT_FALSE(hive->damage());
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
// that file, and no file of a process that lives.
TEST_F(HiveTest, TheNextWriterRemovesWhatADeadWriterLeftAndNothingElse)
{
    pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const fs::path folder = m_hive.parent_path();
    const std::string leftover = ".pellomarch-" + std::to_string(dead) + "-0123456789abcdef.tmp";
    // The parent of this test lives on, and its note is not ours.
    const std::string othersName = ".pellomarch-" + std::to_string(::getppid()) + "-0123456789abcdef.tmp";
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

constexpr uid_t Nobody = 65534;

// Runs `work` in a child process as `user` (where this process may become another user) with its
// own state folder, and gives its pid. The child's exit status is what `work` returns, 100 where
// it could not become that user.
pid_t forkAs(std::optional<uid_t> user, const fs::path& state, const std::function<int()>& work)
{
    fs::create_directories(state);
    if (user)
        fs::permissions(state, fs::perms::all);
    pid_t child = ::fork();
    if (child != 0)
        return child;
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0))
        ::_exit(100);
    ::_exit(work());
}

// Lets another user write the hive and its folder, as a user beside `sudo` may; false where this
// process cannot act as another user.
bool shareWithNobody(const fs::path& tmp, const fs::path& hive)
{
    if (::geteuid() != 0)
        return false;
    fs::permissions(tmp, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(hive.parent_path(), fs::perms::all);
    fs::permissions(hive, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write
                              | fs::perms::others_read | fs::perms::others_write);
    return true;
}

int exitStatus(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The folder's lock serves every hive of the folder; a thread that holds it and asks again is
// told so instead of waiting on itself for ever, and has no need of the shared lock of a reader.
TEST_F(HiveTest, AThreadThatHoldsTheFoldersLockIsRefusedItAgain)
{
    writeEmptyHive(m_hive.parent_path() / "SYSTEM");
    {
        std::optional<HiveJournal> held = HiveJournal::lock(m_hive);
        ASSERT_TRUE(held);
        for (const fs::path& hive : {m_hive, m_hive.parent_path() / "SYSTEM"}) {
            std::string why;
            errno = 0;
            EXPECT_FALSE(HiveJournal::lock(hive, HiveJournal::Wait::Yes, &why));
            EXPECT_EQ(errno, EDEADLK);
            EXPECT_NE(why.find(m_hive.parent_path().string()), std::string::npos) << why;
        }
        EXPECT_FALSE(HiveJournal::share(m_hive));
    }
    EXPECT_TRUE(HiveJournal::lock(m_hive));
    EXPECT_TRUE(HiveJournal::share(m_hive));
}

// A user and `sudo` beside them, each with a state folder of their own, and a second copy of the
// program with yet another: twelve writers at once, ten adds each, and every add is in the hive.
// A reader beside them finds the hive at every read.
TEST_F(HiveTest, WritersOfEveryUserAndStateFolderExcludeEachOther)
{
    const bool otherUser = shareWithNobody(m_tmp.path(), m_hive);
    if (!otherUser)
        std::cout << "[   NOTE   ] writers of a second user need root: every writer runs as this one\n";
    RecordProperty("SecondUser", otherUser ? "nobody" : "skipped, not root");
    struct Kind {
        const char* state;
        bool asNobody;
    };
    const Kind kinds[] = {{"state-a", false}, {"state-b", false}, {"state-nobody", true}};
    constexpr int Writers = 12, Adds = 10;
    auto valueName = [](int writer, int add) {
        std::string name = "w" + std::to_string(writer) + "-" + std::to_string(add);
        return std::u16string(name.begin(), name.end());
    };

    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < Writers; ++w) {
        const Kind& kind = kinds[w % 3];
        const std::optional<uid_t> user = kind.asNobody && otherUser ? std::optional(Nobody) : std::nullopt;
        writers.push_back(forkAs(user, m_tmp / kind.state, [&, w] {
            ::close(gate[1]);
            char byte;
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            HiveStore store(m_hive, std::nullopt);
            for (int n = 0; n < Adds; ++n)
                if (store.update([&](Hive& hive) { return hive.setValue(RunPath, text(valueName(w, n), "C:\\w.exe")); })
                    != HiveStore::Status::Ok) {
                    std::fprintf(stderr, "writer %d: %s\n", w, store.error().c_str());
                    return 1;
                }
            return 0;
        }));
    }
    int writing[2];
    ASSERT_EQ(::pipe(writing), 0);
    pid_t reader = forkAs(std::nullopt, m_tmp / "state-a", [&] {
        ::close(gate[1]);
        ::close(writing[1]);
        int reads = 0;
        for (pollfd done{writing[0], POLLIN, 0}; ::poll(&done, 1, 0) == 0; ++reads) {
            // A store of its own each time, as a new process has: a FUSE mount renames over a
            // file that is open in a way of its own.
            HiveStore store(m_hive, std::nullopt);
            HiveStore::Status status;
            if (!store.load(status)) {
                std::fprintf(stderr, "read %d: %s\n", reads, store.error().c_str());
                return 1;
            }
        }
        return reads > 0 ? 0 : 2;
    });
    ::close(writing[0]);
    ::close(gate[0]);
    ::close(gate[1]); // all start at once
    for (int w = 0; w < Writers; ++w)
        EXPECT_EQ(exitStatus(writers[static_cast<std::size_t>(w)]), 0) << "writer " << w;
    ::close(writing[1]);
    EXPECT_EQ(exitStatus(reader), 0) << "the reader";

    auto hive = Hive::open(m_hive, Hive::Mode::Read);
    ASSERT_TRUE(hive);
    std::set<std::u16string> expected{u"Backup", u"Übersicht", u"Notes"}, found;
    for (int w = 0; w < Writers; ++w)
        for (int n = 0; n < Adds; ++n)
            expected.insert(valueName(w, n));
    for (const RegistryValue& value : hive->values(RunPath))
        found.insert(value.name);
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(entries(m_hive.parent_path()), std::vector<std::string>{"SOFTWARE"});
}

// Killed right after it made its temporary file beside the hive, a writer of another user (and of
// another state folder) leaves that file to the next writer of any user, who removes it.
TEST_F(HiveTest, AWriterOfAnotherUserKilledMidChangeLeavesItsFileOnlyToTheNextWriter)
{
    const bool otherUser = shareWithNobody(m_tmp.path(), m_hive);
    if (!otherUser)
        std::cout << "[   NOTE   ] a writer of a second user needs root: the killed writer runs as this one\n";
    const fs::path folder = m_hive.parent_path();
    pid_t killed = forkAs(otherUser ? std::optional(Nobody) : std::nullopt, m_tmp / "state-other", [&] {
        std::optional<HiveJournal> journal = HiveJournal::lock(m_hive);
        if (!journal || journal->recordWriter() != 0)
            return 1;
        std::optional<TemporaryFile> temp = createTemporaryFile(folder);
        if (!temp || ::write(temp->fd, "half a hive", 11) != 11)
            return 2;
        ::raise(SIGKILL);
        return 3;
    });
    ASSERT_EQ(exitStatus(killed), 128 + SIGKILL);
    std::vector<std::string> left = entries(folder);
    ASSERT_EQ(left.size(), 2u);
    pid_t maker = 0;
    EXPECT_TRUE(isTemporaryName(left[0], &maker) && maker == killed) << left[0];

    ASSERT_EQ(change([](Hive& hive) { return hive.setValue(RunPath, text(u"x", "y")); }), HiveStore::Status::Ok);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"SOFTWARE"});
}

// Another process changes the hive between two reads of this one, by a new file renamed over it
// (as another copy of the program does) or in place (as hivexregedit does): the second read sees it.
TEST_F(HiveTest, AHiveAnotherProcessChangedIsReadAgain)
{
    const std::string bigText(6000, 'x'); // the file grows by the change
    const std::function<int()> changes[] = {
        [&] {
            return HiveStore(m_hive, std::nullopt).update([&](Hive& hive) { return hive.setValue(RunPath, text(u"Later", bigText)); })
                    == HiveStore::Status::Ok ? 0 : 1;
        },
        [&] { return fillHive(m_hive, {textEntry(RunKey, "Later", bigText)}) ? 0 : 1; },
    };
    for (const auto& changeElsewhere : changes) {
        SCOPED_TRACE(&changeElsewhere == &changes[0] ? "renamed over" : "written in place");
        SetUp();
        HiveStore store(m_hive, std::nullopt);
        HiveStore::Status status;
        ASSERT_TRUE(store.load(status));
        ASSERT_EQ(store.load(status)->value(RunPath, u"Later"), nullptr);
        ASSERT_EQ(exitStatus(forkAs(std::nullopt, m_tmp / "state-other", changeElsewhere)), 0);
        auto again = store.load(status);
        ASSERT_TRUE(again);
        const RegistryValue* later = again->value(RunPath, u"Later");
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(later->data, registryText(bigText));
    }
}

// Subkey lists as no Windows writes them; each damages Microsoft\Windows\CurrentVersion.
struct DamageCase {
    const char* title;
    std::function<void(const fs::path&)> damage;
    Hive::Damage::Kind kind;
    std::vector<std::u16string> subkeysLeft;
};

const std::string CurrentVersion = "Microsoft\\Windows\\CurrentVersion";

TEST_F(HiveTest, ADamagedSubkeyListIsNamedAndNeitherLoopsNorIsWritten)
{
    const DamageCase cases[] = {
        {"Run turned to the key above", [](const fs::path& f) { pointSubkeyAt(f, CurrentVersion, "Run", "Microsoft\\Windows"); },
         Hive::Damage::Kind::Loop, {u"RunOnce"}},
        {"Run turned to the root", [](const fs::path& f) { pointSubkeyAt(f, CurrentVersion, "Run", ""); },
         Hive::Damage::Kind::Loop, {u"RunOnce"}},
        {"Run turned to the key itself", [](const fs::path& f) { pointSubkeyAt(f, CurrentVersion, "Run", CurrentVersion); },
         Hive::Damage::Kind::Loop, {u"RunOnce"}},
        {"Run turned to RunOnce", [](const fs::path& f) { pointSubkeyAt(f, CurrentVersion, "Run", CurrentVersion + "\\RunOnce"); },
         Hive::Damage::Kind::Twice, {u"RunOnce"}},
        {"an index that holds itself", [](const fs::path& f) { makeSubkeyListHoldItself(f, CurrentVersion); },
         Hive::Damage::Kind::Unreadable, {}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.title);
        SetUp();
        c.damage(m_hive);
        const std::string damaged = readFile(m_hive);
        HiveStore store(m_hive, std::nullopt);
        HiveStore::Status status;
        auto hive = store.load(status);
        ASSERT_TRUE(hive);
        // Keys that do not go by the damaged list read as ever.
        EXPECT_EQ(hive->subkeys(u"Microsoft\\Windows"), std::vector<std::u16string>{u"CurrentVersion"});
        EXPECT_FALSE(hive->damage());

        EXPECT_TRUE(hive->values(RunPath).empty());
        ASSERT_TRUE(hive->damage());
        EXPECT_EQ(hive->damage()->kind, c.kind);
        EXPECT_EQ(hive->damage()->key, u"Microsoft\\Windows\\CurrentVersion");
        EXPECT_EQ(hive->subkeys(u"Microsoft\\Windows\\CurrentVersion"), c.subkeysLeft);
        // A walk of every key ends, and meets no key twice.
        std::size_t walked = 0;
        std::function<void(const std::u16string&)> walk = [&](const std::u16string& key) {
            ASSERT_LT(++walked, 20u);
            for (const std::u16string& name : hive->subkeys(key))
                walk(key.empty() ? name : key + u"\\" + name);
        };
        walk(u"");
        EXPECT_EQ(walked, 4u + c.subkeysLeft.size()); // the root, Microsoft, Windows, CurrentVersion and what is left

        // A change that comes by the damaged list is refused, one elsewhere is written.
        EXPECT_EQ(store.update([](Hive& h) { return h.createKey(RunPath) != RegistryFile::CreateResult::Invalid; }),
                  HiveStore::Status::BadFile);
        EXPECT_NE(store.error().find(m_hive.string() + ": the key Microsoft\\Windows\\CurrentVersion is damaged"), std::string::npos)
            << store.error();
        EXPECT_EQ(readFile(m_hive), damaged);
        EXPECT_EQ(store.update([](Hive& h) { return h.setValue(u"Microsoft", text(u"Elsewhere", "fine")); }), HiveStore::Status::Ok);
    }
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
