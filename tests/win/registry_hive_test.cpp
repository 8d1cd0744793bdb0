// The registry functions on an offline Windows installation: HKEY_LOCAL_MACHINE's SOFTWARE and
// SYSTEM are its hives, HKEY_CLASSES_ROOT reads SOFTWARE\Classes and takes no change, and a hive
// that Windows would find inconsistent after a change is opened for reading only.

#include "win/Registry.h"

#include "machine/hive/Hive.h"
#include "machine/root/MachineRoot.h"
#include "HiveFixture.h"
#include "TestFolder.h"
#include "registry_names.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Runs the registry functions on a small Windows folder tree that the fixture builds, with a
// filled SOFTWARE hive and an empty SYSTEM one. PELLOMARCH_ROOT points at the tree, and
// MachineRoot::reset() makes the next registry call start from what is on disk. The tests change
// or try to change keys through handles, then look at the result from outside: they open the hive
// directly, or compare the file's bytes with those read before. The latter is how a refused call
// is shown to have left nothing behind.
const char RunPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The environment is set while the members are constructed, so it already points into m_tmp when
// SetUp lays out the files there.
class RegistryHive : public testing::Test {
protected:
    // The reset comes last, after both hives are written, so that the machine a test sees is the
    // finished one. The order of the two Run entries is the order in which the tests expect them
    // to be listed.
    void SetUp() override
    {
        makeWindowsInstallation(m_tmp / "win", {textEntry(RunKey, "Notes", "C:\\Notes\\notes.exe"),
                                                textEntry(RunKey, "Backup", "C:\\Tools\\backup.exe"),
                                                textEntry("Classes\\txtfile", "", "Text Document")});
        writeEmptyHive(m_tmp / "win/Windows/System32/config/SYSTEM");
        machine::MachineRoot::reset();
    }
    // Runs before the members are destroyed, so the folder and the environment still exist while
    // the machine is dropped.
    void TearDown() override { machine::MachineRoot::reset(); }

    fs::path software() const { return m_tmp / "win/Windows/System32/config/SOFTWARE"; }
    std::vector<std::string> valueNames(HKEY key) { return namesOf(key, Names::Values); }

    // Must stay the first member: the two below build their paths from it, and members are
    // initialised in the order of declaration.
    TestFolder m_tmp;
    ScopedEnv m_root{"PELLOMARCH_ROOT", (m_tmp / "win").string()};
    // The journal of removed values is kept below this folder. Setting it here keeps the deletions
    // made by the tests out of the user's own journal.
    ScopedEnv m_state{"XDG_STATE_HOME", (m_tmp / "state").string()};
};

TEST_F(RegistryHive, TheRunKeyOfTheSoftwareHiveIsListedAndChanged)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunPath, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    DWORD count = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Notes", "Backup"}));
    char data[64];
    DWORD size = sizeof data, type = 0;
    // The value was stored as "Notes"; names are found whatever their case.
    ASSERT_EQ(RegQueryValueExA(key, "notes", nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(data, "C:\\Notes\\notes.exe");

    const char added[] = "C:\\Mail\\mail.exe";
    // sizeof counts the terminating NUL, so the text is passed complete.
    ASSERT_EQ(RegSetValueExA(key, "Mail", 0, REG_SZ, reinterpret_cast<const BYTE*>(added), sizeof added), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(key, "Notes"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Notes"), ERROR_FILE_NOT_FOUND);
    // The same handle follows its own changes.
    EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Backup", "Mail"}));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle is recognised as such: a second close is an error the caller is told about.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    // Opened anew from the file after the handle was closed, so the checks see what was really
    // saved. Paths inside the hive start below its root and therefore leave out "Software".
    auto hive = machine::Hive::open(software(), machine::Hive::Mode::Read);
    ASSERT_TRUE(hive);
    const auto& values = hive->values(u"Microsoft\\Windows\\CurrentVersion\\Run");
    // Fatal, because values[1] is read next. With "Notes" removed, "Backup" moves up to index 0
    // and "Mail" follows it.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1].name, u"Mail");
    EXPECT_EQ(values[1].data, registryText(added));
}

TEST_F(RegistryHive, TheMachineKeyHoldsTheHivesOnly)
{
    EXPECT_EQ(namesOf(HKEY_LOCAL_MACHINE, Names::Subkeys), (std::vector<std::string>{"SOFTWARE", "SYSTEM"}));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // There is no hive file for the first two, and the third is a missing key inside a hive that
    // exists; all three give the same answer.
    for (const char* missing : {"HARDWARE", "SAM", "Software\\Nothing"})
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, missing, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND) << missing;
    // No key or value of its own can be made at the top.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Elsewhere", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 2), ERROR_ACCESS_DENIED);
    // Below a hive's root keys are made as anywhere.
    DWORD disposition = 0;
    // Makes "Vendor" on the way to "Tool", since neither exists yet.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Tool", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor"), ERROR_ACCESS_DENIED); // it has a subkey
    // With its only subkey gone, "Vendor" would be free to go as well; the test leaves it. The
    // next line asks for the hive's root key, which cannot be deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Tool"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_ACCESS_DENIED);
}

// As on Windows, the rights of the parent's handle do not govern making a key below it; what the
// hive itself refuses stays refused.
TEST_F(RegistryHive, AKeyIsMadeBelowAParentOpenedWithFewRights)
{
    // The rows depend on their order. The first makes "Child" and the second finds it there. The
    // row that marks the hive dirty is last, because the hive stays so and would refuse the keys
    // of any row after it.
    struct Case {
        HKEY root;
        const char* parent;
        REGSAM rights;
        const char* child;
        bool dirty; // the hive is found inconsistent first
        LONG result;
        DWORD disposition;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", KEY_NOTIFY, "Child", false, ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", KEY_QUERY_VALUE, "Child", false, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_QUERY_VALUE, "Microsoft\\Deeper", false, ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {HKEY_CLASSES_ROOT, "txtfile", KEY_NOTIFY, "Child", false, ERROR_ACCESS_DENIED, 0},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", KEY_NOTIFY, "Later", true, ERROR_ACCESS_DENIED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parent) + " " + std::to_string(c.rights) + " " + c.child);
        if (c.dirty)
            markDirty(software());
        HKEY parent = nullptr, child = nullptr;
        // Opening the parent succeeds in every row, also on the dirty hive and below
        // HKEY_CLASSES_ROOT, since none of these rights allows a change. A refusal can therefore
        // come only from making the child.
        ASSERT_EQ(RegOpenKeyExA(c.root, c.parent, 0, c.rights, &parent), ERROR_SUCCESS);
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyExA(parent, c.child, 0, nullptr, 0, KEY_NOTIFY, nullptr, &child, &disposition), c.result);
        // A refused call leaves the 0 set above, which is neither of the two dispositions.
        EXPECT_EQ(disposition, c.disposition);
        RegCloseKey(child);
        RegCloseKey(parent);
    }
    // Mode::Read opens the hive although the last row left it dirty.
    auto hive = machine::Hive::open(software(), machine::Hive::Mode::Read);
    ASSERT_TRUE(hive);
    EXPECT_TRUE(hive->hasKey(u"Microsoft\\Child"));
    EXPECT_TRUE(hive->hasKey(u"Microsoft\\Deeper"));
    EXPECT_FALSE(hive->hasKey(u"Microsoft\\Later"));
    EXPECT_FALSE(hive->hasKey(u"Classes\\txtfile\\Child"));
}

// The installation tells its kind: a 64-bit Windows has SysWOW64, and its SOFTWARE keeps the keys
// of 32-bit programs under Wow6432Node. A stray system.reg in its folder says nothing of it.
TEST_F(RegistryHive, TheThirtyTwoBitViewIsWow6432NodeOfASixtyFourBitWindows)
{
    // Both keys have a value of the same name but with different text, so the text read tells
    // which of the two keys was opened.
    ASSERT_TRUE(fillHive(software(), {textEntry("Vendor", "Bits", "64"), textEntry("Wow6432Node\\Vendor", "Bits", "32")}));
    writeFile(m_tmp / "win/system.reg", "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n");
    // The folder is recognised in either spelling. A path that already names Wow6432Node is not
    // redirected a second time. Without the folder the Windows is a 32-bit one with no separate
    // view, so even KEY_WOW64_32KEY reads the plain key and gets "64", although the stray
    // system.reg says win64.
    struct Case {
        const char* wow64Folder; // empty: none
        const char* path;
        REGSAM view;
        const char* bits;
    } cases[] = {
        {"SysWOW64", "SOFTWARE\\Vendor", 0, "64"},
        {"SysWOW64", "SOFTWARE\\Vendor", KEY_WOW64_64KEY, "64"},
        {"SysWOW64", "SOFTWARE\\Vendor", KEY_WOW64_32KEY, "32"},
        {"syswow64", "software\\vendor", KEY_WOW64_32KEY, "32"},
        {"SysWOW64", "SOFTWARE\\Wow6432Node\\Vendor", KEY_WOW64_32KEY, "32"},
        {"", "SOFTWARE\\Vendor", KEY_WOW64_32KEY, "64"},
    };
    const fs::path windows = m_tmp / "win/Windows";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wow64Folder) + " " + c.path + " " + std::to_string(c.view));
        // Both spellings are removed, because on a file system that distinguishes case they are
        // two folders. One left over would make the last row's installation look like a 64-bit
        // one.
        fs::remove_all(windows / "SysWOW64");
        fs::remove_all(windows / "syswow64");
        if (*c.wow64Folder)
            fs::create_directory(windows / c.wow64Folder);
        // The folder decides the kind of the installation, so the machine has to be determined
        // again after each change to it.
        machine::MachineRoot::reset();
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.path, 0, KEY_READ | c.view, &key), ERROR_SUCCESS);
        char data[8] = {};
        DWORD size = sizeof data;
        EXPECT_EQ(RegQueryValueExA(key, "Bits", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
        EXPECT_STREQ(data, c.bits);
        RegCloseKey(key);
    }
    // A key made in the 32-bit view goes below Wow6432Node, where a handle of that view finds it.
    fs::create_directory(windows / "SysWOW64");
    machine::MachineRoot::reset();
    HKEY key = nullptr, software32 = nullptr, found = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New32", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // Without a view flag the 64-bit view is used, where the new key must not appear.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New32", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ | KEY_WOW64_32KEY, &software32), ERROR_SUCCESS);
    // No view flag is given here: software32 already stands for Wow6432Node, so the name is looked
    // up below that.
    EXPECT_EQ(RegOpenKeyExA(software32, "New32", 0, KEY_READ, &found), ERROR_SUCCESS);
    RegCloseKey(found);
    RegCloseKey(software32);
    auto hive = machine::Hive::open(software(), machine::Hive::Mode::Read);
    ASSERT_TRUE(hive);
    EXPECT_TRUE(hive->hasKey(u"Wow6432Node\\New32"));
    EXPECT_FALSE(hive->hasKey(u"New32"));
}

TEST_F(RegistryHive, ClassesAreReadButNeverWritten)
{
    const std::string before = readFile(software());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "txtfile", 0, KEY_READ, &key), ERROR_SUCCESS);
    char data[64];
    DWORD size = sizeof data;
    // A null name asks for the key's default value, which the fixture stored under an empty name.
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_STREQ(data, "Text Document");
    RegCloseKey(key);
    // Asking for write access already fails at the open, not at the first change.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "txtfile", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Pellomarch.Document\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "txtfile"), ERROR_ACCESS_DENIED);
    // The whole file is compared, so even a changed timestamp or counter in the hive would show
    // up.
    EXPECT_EQ(readFile(software()), before);
}

// A hive keeps only lasting keys: a volatile one written there would outlive the next start of
// Windows. An existing key opens whatever the option says.
TEST_F(RegistryHive, NoVolatileKeyIsMadeInAHive)
{
    const std::string before = readFile(software());
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Session", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              50); // ERROR_NOT_SUPPORTED
    DWORD disposition = 0;
    // The Run key exists, so nothing has to be made and the volatile option has no effect.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, RunPath, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(valueNames(key), (std::vector<std::string>{"Notes", "Backup"}));
    RegCloseKey(key);
    // The second call opened the key with full access and closed it again; without a change, that
    // must not rewrite the hive.
    EXPECT_EQ(readFile(software()), before);
}

TEST_F(RegistryHive, NoUserIsTheCurrentOneAndNothingIsMadeForOne)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Making a key gives the same error as opening one, because there is no user's registry in
    // which it could be made.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_FILE_NOT_FOUND);
    // Neither failed call may leave a text registry behind next to the installation.
    EXPECT_FALSE(fs::exists(m_tmp / "win/user.reg"));
    EXPECT_FALSE(fs::exists(m_tmp / "win/system.reg"));
}

TEST_F(RegistryHive, AnInconsistentHiveIsOpenedForReadingOnly)
{
    markDirty(software());
    // Read after the hive was marked, since marking it changes the file.
    const std::string before = readFile(software());
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunPath, 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(key).size(), 2u);
    // The refused open above does not cover this: a handle for reading exists, and a deletion
    // through it must be refused too.
    EXPECT_EQ(RegDeleteValueA(key, "Notes"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    EXPECT_EQ(readFile(software()), before);
}

TEST_F(RegistryHive, AHiveHivexRefusesCannotBeOpened)
{
    // Starts with the signature of a hive but ends after 23 bytes, far too short for one. It
    // replaces the good hive before the first registry call, so that call is the one that meets
    // it.
    writeFile(software(), "regf" + std::string(8, '\0') + "and no more");
    HKEY key = nullptr;
    // A damaged hive has an error of its own, so a caller can tell it from a key that is merely
    // missing.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunPath, 0, KEY_READ, &key), ERROR_BADDB);
}

} // namespace
