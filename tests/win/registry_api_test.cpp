/*
 * Drives the ANSI registry calls against a small `system.reg` in a temporary folder, then checks
 * both what the calls return and what the file holds. The fixture writes that file and points
 * `PELLOMARCH_ROOT` at its folder before a test body runs, so a handle opened there works on known
 * text. Reads are checked through a query helper, while writes are checked by comparing the bytes
 * on disk or parsing them again. Some tests change the same file through a separate
 * `RegistryStore`, which plays the other process. Nearly all the expectations count on the order,
 * sizes and escapes of the initial text, so a change there has to be followed through the tests.
 */
#include "win/Registry.h"

#include "machine/root/MachineRoot.h"
#include "machine/registry/RegistryStore.h"
#include "TestFolder.h"
#include "win/FileApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TestFolder;
using testing_support::writeFile;

namespace {

// Spelled `SOFTWARE` here and `Software` in the file, so opening it also relies on key names
// matching without regard to case.
const char RunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The two lengths lie either side of a 128 byte name buffer: 127 characters and the NUL fill it
// exactly, 128 characters would need 129 bytes.
const std::string Long128(128, 'L');
const std::string Long127(127, 'F');

// The Run key holds eight values whose order the tests use as enumeration indexes, from the
// default value at 0 to the 127 character name at 7. `Raw` has a NUL in the middle of its data,
// and `NoNul` is a string (type 1) stored as the UTF-16 of "ab" without an end. The second key
// shows whether a write disturbs its neighbours, and its last line is what the malformed file test
// cuts off.
const std::string Initial = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
                            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da000000000000\n"
                            "@=\"C:\\\\default.exe\"\n"
                            "\"Notes\"=\"C:\\\\Program Files\\\\Notes\\\\notes.exe\"\n"
                            "\"Counter\"=dword:0000002a\n"
                            "\"Raw\"=hex:41,42,00,43\n"
                            "\"NoNul\"=hex(1):61,00,62,00\n"
                            "\"M\\xfcller\"=\"C:\\\\M\\xfcller.exe\"\n"
                            "\"" + Long128 + "\"=\"long\"\n"
                            "\"" + Long127 + "\"=\"fits\"\n"
                            "\n[Software\\\\Other] 1700000000\n#time=1da000000000000\n\"keep\"=\"me\"\n";

// Gives each test its own folder, file and machine. Members are built before `SetUp` runs, so the
// environment variable is already set when the file is written and the machine reset.
class RegistryApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(m_folder / "system.reg", Initial);
        // Drops the machine an earlier test may have left current, so that the next registry call
        // looks it up again and reads the file just written.
        machine::MachineRoot::reset();
    }
    void TearDown() override
    {
        machine::MachineRoot::reset();
        if (m_readOnly)
            ::chmod((m_folder / "system.reg").c_str(), 0644);
    }

    // A failed open is recorded with EXPECT, since ASSERT cannot be used in a function that
    // returns a value. The test goes on with whatever the call left in the key. The caller closes
    // the handle.
    HKEY open(const char* path = RunKey, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key), ERROR_SUCCESS);
        return key;
    }
    std::string file() { return readFile(m_folder / "system.reg"); }
    // Cuts from the Run key's header up to the blank line before the next header. The newline that
    // ends the last value is kept, so a test can match the end of the section with `ends_with`. If
    // no key followed, the rest of the file would be returned.
    std::string runSection()
    {
        std::string bytes = file();
        auto begin = bytes.find("[Software\\\\Microsoft");
        return bytes.substr(begin, bytes.find("\n[", begin) - begin);
    }
    // The value's data as RegQueryValueExA gives it, through the two calls the listing makes.
    LONG query(HKEY key, const char* name, std::string& data, DWORD* type = nullptr)
    {
        DWORD size = 0;
        // The first call passes no buffer and only learns the size; any result other than
        // `ERROR_SUCCESS`, which is 0, is handed back with `data` untouched.
        if (LONG result = RegQueryValueExA(key, name, nullptr, type, nullptr, &size))
            return result;
        // Filled with a byte the tests do not expect, so that data the second call failed to write
        // shows up in the comparison.
        data.assign(size, '\x7f');
        return RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
    }
    // Passes exactly the bytes of the string and adds no NUL. A test that wants the NUL stored
    // from its own data counts it in, as in `std::string("m", 2)`.
    LONG set(HKEY key, const char* name, const std::string& data, DWORD type = REG_SZ)
    {
        return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    }

    TestFolder m_folder;
    // Has to stay below `m_folder`: members are initialised in the order of their declaration, and
    // this one takes its value from the folder's path.
    ScopedEnv m_root{ "PELLOMARCH_ROOT", m_folder.path().string() };
    // Set by a test that has made the file read-only, so that `TearDown` gives the write
    // permission back.
    bool m_readOnly = false;
};

} // namespace

TEST_F(RegistryApi, ListsTheRunKeyAsTheListingReadsIt)
{
    HKEY key = open();
    DWORD count = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(count, 8u);
    // Eight values and then the end of the list. The entry that does not fit stands before one
    // that does, which shows that an index refused for its length does not stop the enumeration.
    const std::pair<LONG, std::string> expected[] = {
        { 0, "" }, { 0, "Notes" }, { 0, "Counter" }, { 0, "Raw" }, { 0, "NoNul" }, { 0, "M\xc3\xbcller" },
        { ERROR_MORE_DATA, "" }, // 128 characters do not fit 128 bytes with the NUL; nothing is written
        { 0, Long127 }, { ERROR_NO_MORE_ITEMS, "" },
    };
    for (DWORD i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        char name[128];
        name[0] = '\0';
        // With an empty string in front and X behind it, a refused call must leave the name empty,
        // and a successful one must write its own NUL or the comparison picks up the filler.
        std::memset(name + 1, 'X', sizeof name - 1);
        // Set again on each pass because the call overwrites it: in goes the buffer's size with
        // room for the NUL, out comes the name's length without it. After a refusal it still holds
        // 128.
        DWORD length = sizeof name;
        EXPECT_EQ(RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr), expected[i].first);
        EXPECT_EQ(std::string(name), expected[i].second);
        if (expected[i].first == ERROR_SUCCESS)
            EXPECT_EQ(length, expected[i].second.size());
        else
            EXPECT_EQ(length, sizeof name);
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryApi, QueryGivesSizesAndDataAsWindowsDoes)
{
    HKEY key = open();
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    };
    // Lengths are in bytes of the converted text with its NUL. The last path has 13 characters,
    // but its u-umlaut takes two bytes in UTF-8, so 14 bytes and the NUL make 15. A null name and
    // an empty one both mean the default value.
    const Case cases[] = {
        { nullptr, REG_SZ, std::string("C:\\default.exe", 15) },
        { "", REG_SZ, std::string("C:\\default.exe", 15) },
        { "notes", REG_SZ, std::string("C:\\Program Files\\Notes\\notes.exe", 33) },
        { "Counter", REG_DWORD, std::string("\x2a\0\0\0", 4) },
        { "Raw", REG_BINARY, std::string("AB\0C", 4) },
        { "NoNul", REG_SZ, "ab" }, // stored without its NUL: none is added
        { "M\xc3\x9cLLER", REG_SZ, std::string("C:\\M\xc3\xbcller.exe", 15) },
    };
    auto check = [&](const char* name, const Case& c) {
        SCOPED_TRACE(name ? name : "(null)");
        std::string data;
        DWORD type = 0;
        ASSERT_EQ(query(key, name, data, &type), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);

        // One byte less than the data needs, for instance 3 for the dword. The call must refuse
        // and still report the full size, so that a caller can enlarge its buffer and try again.
        std::string small(c.data.size() - 1, '\0');
        DWORD size = static_cast<DWORD>(small.size());
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(small.data()), &size),
                  ERROR_MORE_DATA);
        EXPECT_EQ(size, c.data.size());
    };
    for (const auto& c : cases)
        check(c.name, c);
    // The same for each value by the name just enumerated, which the handle answers from what it
    // kept (cases 1 to 6 are the values in the file's order).
    for (DWORD i = 0; i + 1 < std::size(cases); ++i) {
        char name[128];
        DWORD length = sizeof name;
        ASSERT_EQ(RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        check(name, cases[i + 1]);
    }
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, since the call could not know how much it may write.
    BYTE byte;
    EXPECT_EQ(RegQueryValueExA(key, "Notes", nullptr, nullptr, &byte, nullptr), ERROR_INVALID_PARAMETER);

    DWORD values = 0, maxName = 0, maxData = 0;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                               nullptr, &written),
              ERROR_SUCCESS);
    // Counted in characters without the NUL, so the longest name gives 128 and not 129.
    EXPECT_EQ(maxName, 128u);
    // The longest path has 32 characters; with the NUL that is 33 units of two bytes. The ANSI
    // query of the same value gives 33 bytes, so this figure is not the size of the converted
    // data.
    EXPECT_EQ(maxData, 66u); // stored bytes: the path in UTF-16 with its NUL
    // The key's `#time` line, read back as the two halves of a FILETIME.
    EXPECT_EQ((std::uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime, 0x1da000000000000ull);
    RegCloseKey(key);
}

// Checks new values twice, as text in the file and through the same handle. New names go to the
// end in the order they were set, while a name already there keeps its place and its spelling.
TEST_F(RegistryApi, SetStoresExactlyTheBytesGivenAtTheEndOfTheKey)
{
    HKEY key = open();
    const std::string path = "C:\\Tools\\Backup.Agent.exe";
    ASSERT_EQ(set(key, "Backup.Agent", std::string(path.c_str(), path.size() + 1)), ERROR_SUCCESS);
    ASSERT_EQ(set(key, "Short", "abc"), ERROR_SUCCESS); // no NUL given: one is stored
    // The literal is split before "de" because a C++ hex escape takes as many hex digits as
    // follow, and d and e are such digits.
    ASSERT_EQ(set(key, "\xc3\x9cnic\xc3\xb6" "de", std::string("C:\\\xc3\xa9t\xc3\xa9.exe", 13)), ERROR_SUCCESS);
    ASSERT_EQ(set(key, "NOTES", std::string("C:\\new.exe", 11)), ERROR_SUCCESS); // replaced in place

    std::string section = runSection();
    EXPECT_NE(section.find("\"Notes\"=\"C:\\\\new.exe\"\n\"Counter\""), std::string::npos);
    // The file's escapes have the same difficulty: before "d" the o-umlaut is written with four
    // digits, `\x00f6`, so that the letters after it are not read as part of the number. The
    // U-umlaut stands before "n" and needs only `\xdc`.
    EXPECT_TRUE(section.ends_with("\"" + Long127 + "\"=\"fits\"\n"
                                  "\"Backup.Agent\"=\"C:\\\\Tools\\\\Backup.Agent.exe\"\n"
                                  "\"Short\"=\"abc\"\n"
                                  "\"\\xdcnic\\x00f6de\"=\"C:\\\\\\xe9t\\xe9.exe\"\n"))
        << section;
    EXPECT_NE(file().find("\n[Software\\\\Other] 1700000000\n#time=1da000000000000\n\"keep\"=\"me\"\n"), std::string::npos);

    std::string data;
    ASSERT_EQ(query(key, "Backup.Agent", data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string(path.c_str(), path.size() + 1));
    ASSERT_EQ(query(key, "Short", data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("abc", 4));
    ASSERT_EQ(query(key, "\xc3\xbcNIC\xc3\x96" "DE", data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("C:\\\xc3\xa9t\xc3\xa9.exe", 13));
    DWORD count = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr);
    // Eight at the start and three new names; `NOTES` replaced a value and adds nothing.
    EXPECT_EQ(count, 11u);

    EXPECT_EQ(RegDeleteValueA(key, "backup.agent"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Backup.Agent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(query(key, "Backup.Agent", data), ERROR_FILE_NOT_FOUND);
    // A name of 16384 characters is over the limit and is refused as a bad parameter.
    EXPECT_EQ(RegSetValueExA(key, std::string(16384, 'n').c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

// Rights are checked in two places: by the access the handle was opened with, and by the file's
// own permissions at the time of opening. A handle with only `KEY_SET_VALUE` may not even read.
TEST_F(RegistryApi, WritesNeedWriteRightsAndAWritableFile)
{
    HKEY reader = open(RunKey, KEY_READ);
    EXPECT_EQ(set(reader, "x", "y"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(reader, "Notes"), ERROR_ACCESS_DENIED);
    HKEY writer = open(RunKey, KEY_SET_VALUE);
    std::string data;
    EXPECT_EQ(query(writer, "Notes", data), ERROR_ACCESS_DENIED);
    RegCloseKey(reader);
    RegCloseKey(writer);
    EXPECT_EQ(file(), Initial);

    ::chmod((m_folder / "system.reg").c_str(), 0444);
    m_readOnly = true;
    HKEY key = nullptr;
    // Write access to a read-only file is refused at the open itself and no handle comes out;
    // `KEY_READ` still works on the same file.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    key = open(RunKey, KEY_READ);
    EXPECT_EQ(query(key, "Notes", data), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(file(), Initial);
}

TEST_F(RegistryApi, MissingKeysAndInvalidHandles)
{
    // Starts as something other than null, to show that a failed open clears it.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);

    HKEY closed = open();
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // A handle already closed, a null one, a number never handed out, and a predefined root that
    // these calls do not serve. The calls below must answer each of them with the same error and
    // leave the file alone.
    for (HKEY bad : { closed, static_cast<HKEY>(nullptr), reinterpret_cast<HKEY>(0x1234), HKEY_USERS }) {
        char name[16];
        DWORD length = sizeof name, size = 0, count = 0;
        HKEY out = nullptr;
        EXPECT_EQ(RegOpenKeyExA(bad, "x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryInfoKeyA(bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                   nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumValueA(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueExA(bad, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(set(bad, "x", "y"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteValueA(bad, "x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyA(bad, "x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyExA(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(file(), Initial);
}

TEST_F(RegistryApi, MalformedFileFailsToOpenAndStaysAsItWas)
{
    // The last five bytes are `"me"` with its newline, so the file now ends in a name and an
    // equals sign without data.
    const std::string broken = Initial.substr(0, Initial.size() - 5);
    writeFile(m_folder / "system.reg", broken);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Pellomarch.Document", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_BADDB);
    // A predefined root is used directly as the handle here, with no open before it, so the write
    // itself has to report the bad file.
    EXPECT_EQ(set(HKEY_CLASSES_ROOT, "", "x"), ERROR_BADDB);
    EXPECT_EQ(file(), broken);
}

// Keys made under `HKEY_CLASSES_ROOT` are looked for under `Software\Classes` of the local
// machine, both in the file and through a second open. The same root then serves to enumerate and
// delete.
TEST_F(RegistryApi, ClassesRootIsTheMachinesSoftwareClasses)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Pellomarch.Document", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(set(key, nullptr, std::string("Pellom Document", 16)), ERROR_SUCCESS);
    RegCloseKey(key);
    // The same key in lower case is found and not made a second time.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "pellomarch.document", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    // Neither `CLSID` nor the key below it exists yet; one call makes the whole path.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{5B4E2F37-1F0C-4E4B-9A51-2D6F0C7A9B11}\\LocalServer32", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    EXPECT_NE(file().find("\n[Software\\\\Classes\\\\Pellomarch.Document] "), std::string::npos);
    EXPECT_NE(file().find("\n@=\"Pellom Document\"\n"), std::string::npos);

    std::string data;
    key = open("Software\\Classes\\Pellomarch.Document", KEY_READ);
    EXPECT_EQ(query(key, "", data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("Pellom Document", 16));
    RegCloseKey(key);

    std::vector<std::string> names;
    char name[64];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        LONG result = RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(result, ERROR_SUCCESS);
        names.push_back(name);
    }
    // `CLSID` was made last and is listed first, so subkeys do not come in the order of their
    // creation. Only direct children are listed, not the `LocalServer32` further down.
    EXPECT_EQ(names, (std::vector<std::string>{ "CLSID", "Pellomarch.Document" }));
    // Five bytes are too few for the 19 characters of the second name.
    DWORD tooShort = 5;
    EXPECT_EQ(RegEnumKeyExA(HKEY_CLASSES_ROOT, 1, name, &tooShort, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    // A key that still has subkeys cannot be deleted; its lowest key can, once, and after that it
    // is not found.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{5B4E2F37-1F0C-4E4B-9A51-2D6F0C7A9B11}\\LocalServer32"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{5B4E2F37-1F0C-4E4B-9A51-2D6F0C7A9B11}\\LocalServer32"),
              ERROR_FILE_NOT_FOUND);
    // A single key name may have 255 characters; one more is refused.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, std::string(256, 'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, std::string(255, 'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_NE(file().find("\"Notes\"=\"C:\\\\Program Files\\\\Notes\\\\notes.exe\"\n"), std::string::npos);
}

TEST_F(RegistryApi, SeesWhatAnotherProcessChangedAtTheNextOpenOrChange)
{
    HKEY key = open();
    HKEY sub = nullptr;
    // The new key reaches the file at once, without waiting for a close: the other store below
    // finds it there and deletes it.
    ASSERT_EQ(RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);

    machine::RegistryStore other(m_folder / "system.reg");
    ASSERT_EQ(other.update([](machine::RegistryFile& f) {
        machine::RegistryTime now = machine::RegistryTime::now();
        // Type 1 is a string, and the four bytes are "o" and its NUL in UTF-16, low byte first.
        return f.setValue(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", { u"Other", 1, { 'o', 0, 0, 0 } }, now)
            && f.deleteKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Sub", now)
                   == machine::RegistryFile::DeleteResult::Deleted;
    }),
              machine::RegistryStore::Status::Ok);

    // An open handle reads the file as it was opened; the next open sees the other's change.
    DWORD count = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(count, 8u);
    HKEY again = open();
    RegQueryInfoKeyA(again, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(count, 9u);
    char name[16];
    DWORD length = sizeof name;
    // Index 8 is the ninth value, the one the other store added at the end.
    ASSERT_EQ(RegEnumValueA(again, 8, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Other");
    RegCloseKey(again);
    // A change goes to the file as it is on disk, and the handle sees it from then on.
    ASSERT_EQ(set(key, "Mine", std::string("m", 2)), ERROR_SUCCESS);
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr);
    // The eight from the start, the other store's value and this one. Had the handle written back
    // the contents it was opened with, `Other` would be lost and the count would be 9.
    EXPECT_EQ(count, 10u);

    // The other process deleted the key under the handle.
    EXPECT_EQ(set(sub, "x", "y"), ERROR_KEY_DELETED);
    length = sizeof name;
    EXPECT_EQ(RegEnumValueA(sub, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(sub);
    RegCloseKey(key);
    EXPECT_NE(runSection().find("\"Other\"=\"o\"\n\"Mine\"=\"m\"\n"), std::string::npos);
}

// A handle that enumerated a value and then moved on to newer files answers for that value from
// the latest file, not from the one it enumerated in (freed by then).
TEST_F(RegistryApi, AValueEnumeratedBeforeOtherWritersChangesIsReadFromTheLatestFile)
{
    HKEY key = open();
    char name[16];
    DWORD length = sizeof name;
    // Leaves `Notes` as the value the handle has just enumerated; the queries at the end must not
    // answer from that.
    ASSERT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    ASSERT_STREQ(name, "Notes");

    machine::RegistryStore other(m_folder / "system.reg");
    for (const char16_t* data : { u"one", u"two" }) {
        std::u16string text(data);
        std::vector<std::uint8_t> bytes;
        // UTF-16 as the registry stores it: low byte first, with the terminating NUL included.
        for (char16_t c : text + u'\0')
            bytes.insert(bytes.end(), { static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8) });
        ASSERT_EQ(other.update([&](machine::RegistryFile& f) {
            return f.setValue(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", { u"Notes", 1, bytes },
                              machine::RegistryTime::now());
        }),
                  machine::RegistryStore::Status::Ok);
        // Another handle's open reads the file again, and the first handle follows it.
        RegCloseKey(open());
        std::string counter;
        // Asking for another value makes the first handle move to the newer contents without
        // touching `Notes`. Two rounds put two generations of the file between the enumeration and
        // the final query.
        ASSERT_EQ(query(key, "Counter", counter), ERROR_SUCCESS);
    }
    std::string data;
    ASSERT_EQ(query(key, "Notes", data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("two", 4));
    RegCloseKey(key);
}

// Does without the fixture, which would have written a `system.reg`. The folder named does not
// exist yet, and a plain open, not a create, must still find the Run key.
TEST(RegistryApiOnANewMachine, OpensTheEmptyRunKeyOfTheMachineItCreates)
{
    TestFolder folder;
    ScopedEnv root("PELLOMARCH_ROOT", (folder / "machine").string());
    machine::MachineRoot::reset();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Starts at 1, so that the 0 expected below must have come from the call.
    DWORD count = 1;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 0u);
    const char path[] = "C:\\Tools\\Backup.Agent.exe";
    EXPECT_EQ(RegSetValueExA(key, "Backup.Agent", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path), ERROR_SUCCESS);
    RegCloseKey(key);
    // The machine made current here lies in this test's own folder, so it is dropped before the
    // test ends.
    machine::MachineRoot::reset();
}

TEST_F(RegistryApi, AMalformedKeyFailsWhileTheOthersReadAndNothingIsWritten)
{
    // "zz" is not hexadecimal. The damage is inside one key, so the file can still be read around
    // it, unlike the truncated file, which does not open at all.
    const std::string broken = Initial + "\n[Software\\\\Broken] 1\n\"v\"=hex:zz\n";
    writeFile(m_folder / "system.reg", broken);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Broken", 0, KEY_READ, &key), ERROR_BADDB);
    key = open();
    std::string data;
    EXPECT_EQ(query(key, "Notes", data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("C:\\Program Files\\Notes\\notes.exe", 33));
    // Changes are refused even in a sound key, because they would mean writing out a file with a
    // part that could not be read.
    EXPECT_EQ(set(key, "New", "x"), ERROR_BADDB);
    EXPECT_EQ(RegDeleteValueA(key, "Notes"), ERROR_BADDB);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(file(), broken);
}

TEST_F(RegistryApi, SettingWhatIsThereAlreadyWritesNothing)
{
    HKEY key = open();
    const std::string notes("C:\\Program Files\\Notes\\notes.exe", 33); // as the file holds it, NUL and all
    const std::string before = file();
    // Inode and modification time tell a file left alone from one rewritten with equal bytes. The
    // pause of 10 ms makes sure that a rewrite would get a different time.
    struct stat first{};
    ::stat((m_folder / "system.reg").c_str(), &first);
    ::usleep(10000);
    EXPECT_EQ(set(key, "NOTES", notes), ERROR_SUCCESS);
    EXPECT_EQ(set(key, "Counter", std::string("\x2a\0\0\0", 4), REG_DWORD), ERROR_SUCCESS);
    struct stat second{};
    ::stat((m_folder / "system.reg").c_str(), &second);
    EXPECT_EQ(file(), before);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);

    // The same bytes as another type, or other bytes, are a change.
    EXPECT_EQ(set(key, "Notes", notes, REG_EXPAND_SZ), ERROR_SUCCESS);
    EXPECT_NE(runSection().find("\"Notes\"=str(2):"), std::string::npos);
    EXPECT_EQ(set(key, "Counter", std::string("\x2b\0\0\0", 4), REG_DWORD), ERROR_SUCCESS);
    EXPECT_NE(runSection().find("\"Counter\"=dword:0000002b"), std::string::npos);
    RegCloseKey(key);
}

// A successful deletion is held back until its handle closes, while queries in this process
// already respect it. At the close the deletions are applied to the file as it then stands, so a
// change made in between survives.
TEST_F(RegistryApi, DeletionsOfAHandleAreWrittenOnceWhenItCloses)
{
    HKEY key = open();
    const std::string before = file();
    EXPECT_EQ(RegDeleteValueA(key, "Notes"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "raw"), ERROR_SUCCESS);
    // The file still holds `Notes`, yet a second deletion must fail, as the pending one already
    // counts.
    EXPECT_EQ(RegDeleteValueA(key, "Notes"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(file(), before);

    // This process sees the deletions at once, through any handle.
    std::string data;
    EXPECT_EQ(query(key, "Notes", data), ERROR_FILE_NOT_FOUND);
    HKEY other = open();
    EXPECT_EQ(query(other, "Raw", data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(query(other, "Counter", data), ERROR_SUCCESS);
    RegCloseKey(other);

    // Another process's change meanwhile is kept: the write goes to the file as it is then.
    machine::RegistryStore theirs(m_folder / "system.reg");
    ASSERT_EQ(theirs.update([](machine::RegistryFile& f) {
        return f.setValue(u"Software\\Other", { u"theirs", 4, { 1, 0, 0, 0 } }, machine::RegistryTime::now());
    }),
              machine::RegistryStore::Status::Ok);
    EXPECT_EQ(RegDeleteValueA(key, "Counter"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    auto written = machine::RegistryFile::parse(file());
    ASSERT_TRUE(written);
    std::vector<std::u16string> names;
    for (const auto& value : written->values(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"))
        names.push_back(value.name);
    // Of the eight values the three deleted through this handle are gone, including `Counter`,
    // deleted after the other store had written; the other five keep their order.
    EXPECT_EQ(names, (std::vector<std::u16string>{ u"", u"NoNul", u"M\u00fcller", std::u16string(128, u'L'),
                                                   std::u16string(127, u'F') }));
    EXPECT_TRUE(written->value(u"Software\\Other", u"theirs"));
}

// The deletions are made in a child that kills itself, so no close or cleanup can run there. The
// parent then compares the file with what it was before.
TEST_F(RegistryApi, AProcessKilledBeforeItClosesTheHandleLeavesTheFileAsItWas)
{
    const std::string before = file();
    pid_t child = ::fork();
    if (child == 0) {
        HKEY key = nullptr;
        bool ok = RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS
                  && RegDeleteValueA(key, "Notes") == ERROR_SUCCESS && RegDeleteValueA(key, "Raw") == ERROR_SUCCESS;
        // Only a child that made both deletions dies by the signal. Otherwise it leaves through
        // `_exit`, which skips the test program's exit handlers, and the parent sees that no
        // signal ended it.
        if (ok)
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(file(), before);
}

// The handle was opened with full rights while the file could still be written. The deletion must
// be refused when it is asked for, since an error at the close would come after the caller had
// been told it succeeded.
TEST_F(RegistryApi, DeletionsAreRefusedAtOnceWhereTheyCouldNotBeWritten)
{
    HKEY key = open();
    ::chmod((m_folder / "system.reg").c_str(), 0444);
    m_readOnly = true;
    EXPECT_EQ(RegDeleteValueA(key, "Notes"), ERROR_ACCESS_DENIED);
    std::string data;
    EXPECT_EQ(query(key, "Notes", data), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Names that the A functions cannot hand out exactly: a lone surrogate (which would come out as
// U+FFFD) and an embedded NUL (which would end the name early).
TEST_F(RegistryApi, ANameWithoutAnExactAnsiFormNeverReachesAnotherValue)
{
    writeFile(m_folder / "system.reg",
              "WINE REGISTRY Version 2\n\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1\n"
              "\"\\xd800\"=\"C:\\\\surrogate.exe\"\n\"\\xfffd\"=\"C:\\\\replacement.exe\"\n"
              "\"a\\0b\"=\"C:\\\\nul.exe\"\n\"a\"=\"C:\\\\a.exe\"\n");
    const std::string before = file();
    HKEY key = open();
    // A refused name empties the buffer, which held "left", and the entries after it can still be
    // reached. The real U+FFFD and the plain "a" are listed, being exact.
    const std::pair<LONG, std::string> listed[] = {
        { 1113, "" }, { ERROR_SUCCESS, "\xef\xbf\xbd" }, { 1113, "" }, { ERROR_SUCCESS, "a" }
    };
    for (DWORD i = 0; i < std::size(listed); ++i) {
        SCOPED_TRACE(i);
        char name[16] = "left";
        DWORD length = sizeof name;
        EXPECT_EQ(RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr), listed[i].first);
        EXPECT_EQ(std::string(name), listed[i].second);
    }
    std::string data;
    // Must give the value really named U+FFFD and not the lone surrogate that stands before it in
    // the file; likewise "a" must not give the value whose name goes on after a NUL.
    ASSERT_EQ(query(key, "\xef\xbf\xbd", data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("C:\\replacement.exe", 19));
    ASSERT_EQ(query(key, "a", data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("C:\\a.exe", 9));
    // Ill-formed UTF-8, such as the surrogate encoded as if it were a character, names nothing.
    for (const char* name : { "\xed\xa0\x80", "\xff", "\xef\xbf" }) {
        // In order: an encoded surrogate, a byte that UTF-8 never uses, and U+FFFD cut short by a
        // byte. Reading and deleting simply find nothing, but setting fails with an error of its
        // own, so no value is made under a replacement name.
        EXPECT_EQ(query(key, name, data), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegDeleteValueA(key, name), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(set(key, name, "x"), 1113);
    }
    RegCloseKey(key);
    EXPECT_EQ(file(), before);
}
