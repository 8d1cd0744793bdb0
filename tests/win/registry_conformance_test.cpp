// The A registry functions' argument and buffer rules, case by case, as Windows applies them.

#include "win/Registry.h"

#include "machine/root/MachineRoot.h"
#include "registry_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

using testing_support::readFile;

namespace {

// Runs the A registry functions against a small text registry and compares their result codes,
// out-parameters and buffer bytes with what Windows gives. Each test gets a new fixture built from
// Initial, opens a key, and usually walks a table of cases, one call or short sequence of calls
// per row. Out-variables and buffers are filled beforehand with marker values, so that an
// untouched one can be told from a written one. In some tables the rows build on each other,
// because what one row creates or sets is still there for the next; their order then matters.
const char AppKey[] = "Software\\Vendor\\App";
const char UmlautKey[] = "Software\\Vendor\\Umlaut";

// The tests depend on these exact contents. App's values are enumerated in this order, so "Path"
// is index 0 and "NoNul" index 1. "Path" has 10 characters and so takes 11 bytes with its NUL, and
// "NoNul" is the text "ab" in two-byte characters with no terminator. The class "Widget" has 6
// letters and the umlaut class has one character that takes two bytes when handed out; the
// short-buffer cases are computed from these lengths.
const std::string Initial = testing_support::MachineHeader
                            + "[Software\\\\Classes\\\\CLSID] 1700000000\n#time=1da000000000000\n\n"
                            "[Software\\\\Vendor\\\\App] 1700000000\n#time=1da000000000000\n#class=\"Widget\"\n"
                            "\"Path\"=\"C:\\\\app.exe\"\n"
                            "\"NoNul\"=hex(1):61,00,62,00\n"
                            "\"M\\xfcller\"=dword:00000001\n"
                            "\n[Software\\\\Vendor\\\\Umlaut] 1700000000\n#time=1da000000000000\n#class=\"M\\xfcller\"\n";

// GoogleTest builds a new fixture object for each test, so a key or value that one test adds to
// Initial is not there in the next.
class RegistryConformance : public testing_support::RegistryMachine {
protected:
    RegistryConformance() : RegistryMachine(Initial) {}

    // The caller closes the handle. Full access is the default because several tests set values
    // through it; a test that is about rights passes its own.
    HKEY open(const char* path = AppKey, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning HKEY cannot do.
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key), ERROR_SUCCESS);
        return key;
    }
};

} // namespace

TEST_F(RegistryConformance, CreatingASubkeyIgnoresTheParentHandlesRights)
{
    // None of these rights includes KEY_CREATE_SUB_KEY. KEY_NOTIFY has to come first: its round
    // makes "Child", and the two later rounds find it there and report REG_OPENED_EXISTING_KEY.
    for (REGSAM rights : { KEY_NOTIFY, KEY_READ, KEY_QUERY_VALUE }) {
        SCOPED_TRACE(rights);
        HKEY parent = open(AppKey, rights);
        HKEY child = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExA(parent, "Child", 0, nullptr, 0, KEY_NOTIFY, nullptr, &child, &disposition), ERROR_SUCCESS);
        EXPECT_EQ(disposition, rights == KEY_NOTIFY ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY);
        RegCloseKey(child);
        RegCloseKey(parent);
    }
    // Reading the file itself shows that the key was stored and not just kept in memory. The file
    // writes each backslash of a path twice, and the literal doubles them once more.
    EXPECT_NE(readFile(m_folder / "system.reg").find("[Software\\\\Vendor\\\\App\\\\Child]"), std::string::npos);
}

TEST_F(RegistryConformance, TextsSetWithoutTheirNulAreStoredWithIt)
{
    struct Case {
        DWORD type;
        std::string given; // as passed, its size without the terminator where it has none
        std::string stored;
    };
    // The explicit lengths take in NULs that a plain literal would lose: "FullString" has 10
    // letters, so 11 includes its terminator. A REG_MULTI_SZ without its end gets one NUL, 3 bytes
    // becoming 4, and not the second one that would close the list. A text that already ends in
    // NUL gets no other, an empty text stays at 0 bytes, and REG_BINARY is stored as given.
    const Case cases[] = {
        { REG_SZ, "FullString", std::string("FullString", 11) },
        { REG_EXPAND_SZ, "%TEMP%\\x", std::string("%TEMP%\\x", 9) },
        { REG_MULTI_SZ, std::string("a\0b", 3), std::string("a\0b\0", 4) },
        { REG_SZ, std::string("ends\0", 5), std::string("ends\0", 5) },
        { REG_SZ, "", "" },
        { REG_BINARY, "raw", "raw" },
    };
    HKEY key = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_EQ(RegSetValueExA(key, "v", 0, c.type, reinterpret_cast<const BYTE*>(c.given.data()),
                                 static_cast<DWORD>(c.given.size())),
                  ERROR_SUCCESS);
        DWORD size = 0;
        // Without a data buffer the call succeeds and only reports the size needed, which must
        // already count the added NUL.
        ASSERT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, c.stored.size());
        std::string data(c.stored.size() + 4, '\x55');
        // Exactly the stored size is offered, so the call must succeed with no byte to spare.
        size = static_cast<DWORD>(c.stored.size());
        ASSERT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size), ERROR_SUCCESS);
        EXPECT_EQ(data.substr(0, size), c.stored);
        // An empty text is left out because size() - 1 would wrap round to a huge number instead
        // of giving a buffer one byte short.
        if (!c.stored.empty()) {
            size = static_cast<DWORD>(c.stored.size() - 1); // exactly strlen for a terminated text
            EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size),
                      ERROR_MORE_DATA);
        }
    }
    RegCloseKey(key);
}

TEST_F(RegistryConformance, AnUnterminatedTextGetsANulOnlyWhereThereIsRoom)
{
    HKEY key = open();
    // The stored text comes out as the two bytes "ab". With room for 2 it just fits and the call
    // still succeeds, leaving data[2] at 0x55; with room for 3 or 8 a NUL goes into data[2]. The
    // size reported is 2 in each case, so the caller cannot learn from it whether a NUL was added.
    for (DWORD room : { 2u, 3u, 8u }) {
        SCOPED_TRACE(room);
        char data[8];
        std::memset(data, 0x55, sizeof data);
        DWORD size = room, type = 0;
        ASSERT_EQ(RegQueryValueExA(key, "NoNul", nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
        EXPECT_EQ(size, 2u);
        EXPECT_EQ(std::string(data, 2), "ab");
        EXPECT_EQ(data[2], room > 2 ? '\0' : '\x55');

        std::memset(data, 0x55, sizeof data);
        char name[16];
        DWORD length = sizeof name;
        // The query above left 2 in size, so the room has to be set again or each enumeration
        // would run with 2.
        size = room;
        // Index 1 is "NoNul", the second value in Initial. Enumerating must treat the missing NUL
        // just as querying does.
        ASSERT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
        EXPECT_STREQ(name, "NoNul");
        EXPECT_EQ(size, 2u);
        EXPECT_EQ(data[2], room > 2 ? '\0' : '\x55');
    }
    RegCloseKey(key);
}

TEST_F(RegistryConformance, EnumeratingIntoShortBuffers)
{
    struct Case {
        DWORD nameRoom, dataRoom;
        LONG result;
        DWORD nameLength; // as the call leaves it
        bool nameWritten, dataWritten;
    };
    // Value 0 is "Path": its name needs 5 bytes with the NUL and its data 11. A name that does not
    // fit does not hold back data that does, but data that does not fit holds back the name too.
    // On failure the name length stays as the caller gave it, while on success it becomes 4,
    // without the NUL.
    const Case cases[] = {
        { 2, 20, ERROR_MORE_DATA, 2, false, true },   // the name does not fit: the data is handed out
        { 20, 2, ERROR_MORE_DATA, 20, false, false }, // only the data does not fit
        { 2, 2, ERROR_MORE_DATA, 2, false, false },
        { 20, 20, ERROR_SUCCESS, 4, true, true },
    };
    HKEY key = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nameRoom << "/" << c.dataRoom);
        char name[32], data[32];
        std::memset(name, 'x', sizeof name);
        std::memset(data, 'x', sizeof data);
        // 1234 is no type the test expects, so the check below proves that the type was written
        // even by a call that failed.
        DWORD length = c.nameRoom, size = c.dataRoom, type = 1234;
        EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(data), &size), c.result);
        EXPECT_EQ(type, REG_SZ);
        // The size needed is reported in every row, including those where the name was what did
        // not fit.
        EXPECT_EQ(size, 11u);
        EXPECT_EQ(length, c.nameLength);
        EXPECT_EQ(name[0], c.nameWritten ? 'P' : 'x');
        EXPECT_EQ(data[0], c.dataWritten ? 'C' : 'x');
    }
    RegCloseKey(key);
}

TEST_F(RegistryConformance, QueryingAValueSizesAndTypes)
{
    HKEY key = open();
    DWORD size = 99;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(size, 0u);
    size = 99;
    // A lone 0xff byte cannot occur in UTF-8, so this name cannot be converted. It is answered
    // like a name that does not exist, not with an error of its own.
    EXPECT_EQ(RegQueryValueExA(key, "Bad\xff", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(size, 0u);
    // With a buffer to fill, its size stays as the caller gave it.
    for (const char* missing : { "Missing", "Bad\xff" }) {
        char data[16];
        size = sizeof data;
        EXPECT_EQ(RegQueryValueExA(key, missing, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(size, sizeof data);
    }

    // One variable for the type and the size: the size is read first, and written last.
    struct Case {
        DWORD given;
        bool buffer;
        LONG result;
    };
    // "Path" needs 11 bytes: 64 is enough, no buffer asks for the size alone, and 4 is too few.
    const Case cases[] = { { 64, true, ERROR_SUCCESS }, { 0, false, ERROR_SUCCESS }, { 4, true, ERROR_MORE_DATA } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        char data[64] = {};
        DWORD both = c.given;
        EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, &both, c.buffer ? reinterpret_cast<BYTE*>(data) : nullptr, &both),
                  c.result);
        // REG_SZ is 1. Were the type stored before the size was read, the 64-byte row would seem
        // to have room for 1 byte and fail; were the type stored last, 1 would be left here
        // instead of 11.
        EXPECT_EQ(both, 11u);
        if (c.result == ERROR_SUCCESS && c.buffer) {
            EXPECT_STREQ(data, "C:\\app.exe");
        }
    }
    RegCloseKey(key);
}

TEST_F(RegistryConformance, OpeningFromTheRoots)
{
    // Cuts a root down to its low 32 bits, so that the rows can put upper halves of their own on
    // it.
    const auto low = [](HKEY key) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key)); };
    struct Case {
        std::uintptr_t root;
        const char* path;
        LONG result;
        bool rootItself;
    };
    // A predefined root is known by its low 32 bits, whatever the upper half holds. A leading
    // backslash is accepted below HKEY_CLASSES_ROOT but is a bad path below HKEY_LOCAL_MACHINE.
    // "\\clsid" also shows that the case of a key name does not matter.
    const Case cases[] = {
        { low(HKEY_CLASSES_ROOT), "\\clsid", ERROR_SUCCESS, false },
        { low(HKEY_CLASSES_ROOT), "\\", ERROR_SUCCESS, false }, // a new handle of the root
        { low(HKEY_CLASSES_ROOT), "", ERROR_SUCCESS, true },
        { low(HKEY_CLASSES_ROOT), nullptr, ERROR_SUCCESS, true },
        { low(HKEY_CLASSES_ROOT) | 0xFFFFFFFF00000000ull, "CLSID", ERROR_SUCCESS, false },
        { low(HKEY_LOCAL_MACHINE) | 0xDEADBEEF00000000ull, AppKey, ERROR_SUCCESS, false },
        { low(HKEY_LOCAL_MACHINE), "\\Software", 161, false }, // ERROR_BAD_PATHNAME
        { low(HKEY_LOCAL_MACHINE), "Software\\Missing", ERROR_FILE_NOT_FOUND, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.root << " " << (c.path ? c.path : "(null)"));
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(c.root), c.path, 0, KEY_READ, &key), c.result);
        if (c.result != ERROR_SUCCESS) {
            EXPECT_EQ(key, nullptr);
            continue;
        }
        // An empty or null path gives back the predefined handle itself, while "\\" makes a
        // different handle for the same key.
        EXPECT_EQ(key == HKEY_CLASSES_ROOT, c.rootItself);
        DWORD subkeys = 99;
        // The count is not compared; the call shows that the handle just returned can be used,
        // also where it is the root itself.
        EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }

    // No key to open from: the caller's variable is left alone.
    HKEY const kept = reinterpret_cast<HKEY>(0x5151);
    // A null handle, a number that was never handed out, and a value that looks like a predefined
    // root but is none.
    for (HKEY bad : { static_cast<HKEY>(nullptr), reinterpret_cast<HKEY>(0x1234), reinterpret_cast<HKEY>(0xFFFFFFFF80000010ull) }) {
        HKEY key = kept;
        EXPECT_EQ(RegOpenKeyExA(bad, "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
        EXPECT_EQ(key, kept);
    }
}

TEST_F(RegistryConformance, QueryInfoHandsOutTheClassAsWindowsDoes)
{
    struct Case {
        bool buffer;
        DWORD room;
        LONG result;
        DWORD length;
        std::string written; // the buffer up to its first 'U'
    };
    // A short buffer is told the length of what it got, not the class's.
    const Case cases[] = {
        { true, 0, ERROR_SUCCESS, 0, "" }, // a buffer of no length gets nothing
        { true, 1, ERROR_MORE_DATA, 0, std::string(1, '\0') },
        { true, 4, ERROR_MORE_DATA, 3, std::string("Wid\0", 4) },
        { true, 6, ERROR_MORE_DATA, 5, std::string("Widget", 5) + '\0' },
        { true, 7, ERROR_SUCCESS, 6, std::string("Widget\0", 7) },
        { true, 0xFFFFFFFF, ERROR_SUCCESS, 6, std::string("Widget\0", 7) },
        { false, 0, ERROR_SUCCESS, 6, "" }, // without a buffer, the length alone
    };
    HKEY key = open(AppKey, KEY_READ);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        char buffer[16];
        // 'U' does not occur in "Widget", so the first one left marks where writing stopped.
        std::memset(buffer, 'U', sizeof buffer);
        DWORD length = c.room;
        EXPECT_EQ(RegQueryInfoKeyA(key, c.buffer ? buffer : nullptr, &length, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr),
                  c.result);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(std::string(buffer, std::find(buffer, buffer + sizeof buffer, 'U')), c.written);
    }
    char buffer[16];
    // A class buffer without a variable for its length is refused, since nothing says how much it
    // can hold.
    EXPECT_EQ(RegQueryInfoKeyA(key, buffer, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);

    // A short buffer gets whole characters only: "M\xc3\xbcller" cut after three bytes keeps "M".
    key = open(UmlautKey, KEY_READ);
    std::memset(buffer, 'U', sizeof buffer);
    // One of the three bytes is needed for the NUL. That leaves two, enough for "M" and half of
    // the two-byte character after it, so the half is dropped and the length is 1.
    DWORD length = 3;
    EXPECT_EQ(RegQueryInfoKeyA(key, buffer, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(length, 1u);
    // The third byte is still 'U': the room that the dropped character could not use is left
    // untouched.
    EXPECT_EQ(std::string(buffer, 3), std::string("M\0U", 3));
    RegCloseKey(key);
}

TEST_F(RegistryConformance, QueryInfoCountsNamesInCharactersAndDataInStoredBytes)
{
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
        DWORD maxName, maxData;
    };
    // "Path" holds C:\app.exe: 11 UTF-16 characters with its NUL, 22 bytes.
    const Case cases[] = {
        // As the file has it: "Müller" is 6 characters but 7 bytes as the A functions hand it out, and
        // a buffer of the length said must take it.
        { nullptr, 0, "", 7, 22 },
        { "Longer name", REG_DWORD, std::string(4, '\1'), 11, 22 },
        { "t", REG_SZ, std::string(20, 'a'), 11, 42 },                 // 21 characters with the NUL
        { "b", REG_BINARY, std::string(50, '\2'), 11, 50 },
        { "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe5\x90\x8d", REG_SZ, "", 12, 50 }, // four characters in 12 bytes here
    };
    HKEY key = open();
    // Values set by earlier rows stay in the key, so each row expects the largest name and data so
    // far. The short name "t" therefore leaves the name length at 11, and the last row's empty
    // data leaves 50.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(file)");
        if (c.name) {
            ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                     static_cast<DWORD>(c.data.size())),
                      ERROR_SUCCESS);
        }
        DWORD maxName = 0, maxData = 0;
        ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                                   nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(maxName, c.maxName);
        // The size is that of the stored two-byte text, so for "Path" it is 22 where
        // RegQueryValueExA reports 11. A buffer allocated from it is large enough for the text
        // handed out.
        EXPECT_EQ(maxData, c.maxData);
    }
    RegCloseKey(key);
}

// As on 64-bit Windows, a handle opened or made below HKEY_CLASSES_ROOT carries the classes root's
// mark in its value (bit 1 set, bit 0 clear); the same key opened through HKEY_LOCAL_MACHINE does
// not. The mark is part of the handle: the value without it names no key.
TEST_F(RegistryConformance, HandlesBelowTheClassesRootCarryItsMark)
{
    const auto marked = [](HKEY key) { return (reinterpret_cast<std::uintptr_t>(key) & 3) == 2; };
    HKEY fromClasses = nullptr;
    // Stays open through the whole loop, because two rows use it as their parent.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &fromClasses), ERROR_SUCCESS);
    struct Case {
        const char* what;
        HKEY parent;
        const char* path;
        bool create;
        bool marked;
    };
    // The row with the empty path is closed at the end of its round, and the next row still makes
    // "Deeper" below fromClasses; closing the one must not end the other.
    const Case cases[] = {
        { "opened below the root", HKEY_CLASSES_ROOT, "CLSID", false, true },
        { "the root's new handle", HKEY_CLASSES_ROOT, "\\", false, true },
        { "made below the root", HKEY_CLASSES_ROOT, "Made", true, true },
        { "opened below a marked handle", fromClasses, "", false, true },
        { "made below a marked handle", fromClasses, "Deeper", true, true },
        { "the same key through the machine", HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID", false, false },
        { "made through the machine", HKEY_LOCAL_MACHINE, "Software\\Classes\\Other", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY key = nullptr;
        ASSERT_EQ(c.create ? RegCreateKeyExA(c.parent, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                           : RegOpenKeyExA(c.parent, c.path, 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(marked(key), c.marked);
        // Flips only the mark, so a marked handle loses it and an unmarked one gains it. Neither
        // value may name a key.
        HKEY const flipped = reinterpret_cast<HKEY>(reinterpret_cast<std::uintptr_t>(key) ^ 2);
        DWORD values = 99;
        EXPECT_EQ(RegQueryInfoKeyA(flipped, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                                   nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                                   nullptr, nullptr),
                  ERROR_SUCCESS);
        // None of these keys has values, so 0 shows that this call answered; the refused one
        // before it had no count to give.
        EXPECT_EQ(values, 0u);
        // Refusing the altered value must not close the real handle, which the next line still
        // closes with success.
        EXPECT_EQ(RegCloseKey(flipped), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    EXPECT_TRUE(marked(fromClasses));
    RegCloseKey(fromClasses);
}
