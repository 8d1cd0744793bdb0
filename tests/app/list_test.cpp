// The program list: the refresh by category, the Run-key and startup-folder listings, the cell
// texts and the records behind the rows, driven through the real panes.

#include "EventPump.h"
#include "ModalHand.h"
#include "Shell.h"
#include "WinePrefix.h"
#include "testframe.h"
#include "testframe_support.h"

#include "app/PellomarchDoc.h"
#include "list/PList.h"
#include "machine/root/MachineRoot.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <utility>
#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator keeps its own count; mallinfo2 does not see it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace testing_support;

namespace {

// The path goes to RegOpenKeyExA under HKEY_LOCAL_MACHINE, both when a test fills the key and when
// one removes values from it during a listing.
const char* const kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Two readings taken around a repeated action show whether it keeps memory. A single reading says
// nothing, because Qt, the panes and the test framework hold blocks of their own, so the callers
// compare a difference with an allowance.
std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The key is opened, not created, so it has to exist already. The bytes are stored exactly as
// given, which lets a test write data of any type, with or without a terminator. A failed ASSERT
// returns from this helper alone; the calling test carries on with the failure recorded.
void SetRunValue(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
    // EXPECT rather than ASSERT, so that a failed write still reaches RegCloseKey.
    EXPECT_EQ(RegSetValueExA(hKey, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

void SetRunText(const char* name, const char* text)
{
    // The stored size includes the terminating NUL: "C:\\one.exe" has 10 characters, so 11 bytes
    // are written.
    SetRunValue(name, REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
}

// One list row as the user sees it, with the texts copied out so that they can still be compared
// after the list has been refilled.
struct Row {
    std::string name;
    std::string path;
    // Compares both columns. EXPECT_EQ on vectors of rows depends on it.
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the same
// namespace as Row. Without it a failed comparison would print the rows as raw bytes.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << "{\"" << row.name << "\", \"" << row.path << "\"}";
}

// Each cell as the control gets it: through the display request.
std::vector<Row> Rows(CPList* pList)
{
    // Reading by index from 0 keeps the order of the rows, so comparing the result checks order as
    // well as content. An empty list gives an empty vector.
    CListCtrl& list = pList->GetListCtrl();
    std::vector<Row> rows;
    for (int i = 0; i < list.GetItemCount(); ++i)
        rows.push_back({list.GetItemText(i, 0).str(), list.GetItemText(i, 1).str()});
    return rows;
}

// Runs between the value count and the first enumeration of the next listing.
std::function<void()> g_afterQueryInfo;
// Makes the next count fail without touching its output, as a failing call may.
bool g_queryInfoFails = false;

} // namespace

// NOTE: the test binary is linked with --wrap for RegQueryInfoKeyA, so that another process can
// change the key between the listing's count and its reads.
#define REAL_QUERY_INFO __real__Z16RegQueryInfoKeyAP6HKEY__PcPjS2_S2_S2_S2_S2_S2_S2_S2_P8FILETIME
// With --wrap, calls to the symbol land on its __wrap_ name, and the __real_ name reaches the
// original. The symbol is the mangled C++ name, which encodes the parameter types: if the
// function's signature changes, both macros and the linker option must change with it.
#define WRAP_QUERY_INFO __wrap__Z16RegQueryInfoKeyAP6HKEY__PcPjS2_S2_S2_S2_S2_S2_S2_S2_P8FILETIME
// Declared extern "C" because the macro already spells the mangled name; C++ linkage would mangle
// it a second time and the linker would not find it.
extern "C" LONG REAL_QUERY_INFO(HKEY, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD,
                                LPDWORD, FILETIME*);
// Stands in for the count call in the whole test binary. With neither global set it only forwards,
// so tests that do not use them see the usual behaviour. A pending failure is dealt with first,
// and the hook runs only after the real call has filled the outputs.
extern "C" LONG WRAP_QUERY_INFO(HKEY hKey, LPSTR a, LPDWORD b, LPDWORD c, LPDWORD d, LPDWORD e, LPDWORD f,
                                LPDWORD values, LPDWORD g, LPDWORD h, LPDWORD i, FILETIME* j)
{
    // Reading and clearing the flag in one step limits the failure to a single call. The return
    // comes before the real function is called, so the caller's count variable keeps whatever it
    // held.
    if (std::exchange(g_queryInfoFails, false))
        return ERROR_INVALID_HANDLE;
    // The count is taken before the hook runs, so the listing goes on to work with a number that
    // the hook may have made out of date.
    LONG result = REAL_QUERY_INFO(hKey, a, b, c, d, e, f, values, g, h, i, j);
    if (g_afterQueryInfo) {
        // The hook is moved out and the global cleared before the call, so it runs once even if it
        // leads to another count. The explicit nullptr is needed because a moved-from
        // std::function is not guaranteed to be empty, and a test checks that it is.
        auto hook = std::move(g_afterQueryInfo);
        g_afterQueryInfo = nullptr;
        hook();
    }
    return result;
}

// And for GetWindowsDirectoryA, so that a test can stand in a directory the machine cannot give.
std::function<UINT(LPSTR, UINT)> g_windowsDirectory;

// As with the count, the original is reachable only under its __real_ name; a plain call from the
// wrapper would come back to the wrapper.
extern "C" UINT __real__Z20GetWindowsDirectoryAPcj(LPSTR, UINT);
extern "C" UINT __wrap__Z20GetWindowsDirectoryAPcj(LPSTR lpBuffer, UINT uSize)
{
    // An empty g_windowsDirectory means the real call. The replacement stays in force until a test
    // clears it, unlike the one-shot count failure above.
    return g_windowsDirectory ? g_windowsDirectory(lpBuffer, uSize) : __real__Z20GetWindowsDirectoryAPcj(lpBuffer, uSize);
}

// GoogleTest makes a new fixture for each test, and m_root is built before the test body and
// destroyed after it. A window made in the body therefore lives entirely within the root's
// lifetime.
class ListTest : public ::testing::Test {
protected:
    TempRoot m_root;
};

TEST_F(ListTest, CreatedWithTwoReportColumnsAndTheStartupFolderPath)
{
    TestWindow window;
    CPList* pList = window.List();
    // The view types share a small bit field and are not separate flags, so the style is masked
    // before the comparison. Testing the LVS_REPORT bit alone would also accept LVS_LIST, whose
    // value contains it.
    EXPECT_EQ(pList->GetStyle() & LVS_TYPEMASK, LVS_REPORT);

    auto* view = qobject_cast<QTreeView*>(pList->GetWidget());
    // qobject_cast gives null when the widget is no QTreeView, and the next lines dereference the
    // pointer.
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Program Name");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Path");
    EXPECT_EQ(view->header()->sectionSize(0), 192);
    EXPECT_EQ(view->header()->sectionSize(1), 192);

    char windir[MAX_PATH];
    // A return of zero means failure, in which case windir would hold nothing usable for the
    // expected path.
    ASSERT_GT(GetWindowsDirectoryA(windir, MAX_PATH), 0u);
    ASSERT_NE(pList->m_startupDir, nullptr);
    // The path ends in a backslash, so a search pattern such as "*.*" can be appended to it
    // directly. It is already there before a category has been shown.
    EXPECT_STREQ(pList->m_startupDir, (std::string(windir) + "\\startm~1\\programs\\startup\\").c_str());
    EXPECT_EQ(pList->GetListCtrl().GetItemCount(), 0);
    EXPECT_TRUE(pList->m_category.IsEmpty());
}

// Only the exact spellings "Temp", "Registry" and "Startup" produce rows. Other case or a trailing
// blank leaves the list empty, although both sources hold an entry that could have been listed.
TEST_F(ListTest, CategoryTextsAreComparedExactly)
{
    SetRunText("Agent", "C:\\agent.exe");
    std::filesystem::create_directories(m_root.startupFolder());
    writeFile(m_root.startupFolder() / "tool.Lnk");

    struct Case {
        const char* category;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"Temp", {{"Not yet functional in this beta.", ""}}},
        {"Registry", {{"Agent", "C:\\agent.exe"}}},
        {"Startup", {{"tool.Lnk", "tool.Lnk"}}},
        {"", {}},
        {"registry", {}},
        {"STARTUP", {}},
        {"temp", {}},
        {"Temp ", {}},
    };
    TestWindow window;
    CPList* pList = window.List();
    // The cases run in turn on one list, so each also shows that the rows of the case before are
    // cleared: "" follows "Startup" and must end with no rows.
    for (const Case& c : cases) {
        // A new ModalHand for each case ties a box to the category that caused it.
        ModalHand boxes;
        pList->ShowCategory(c.category);
        EXPECT_EQ(Rows(pList), c.rows) << '"' << c.category << '"';
        // The category is stored even when it matches nothing, so m_category tells what was asked
        // for and not what was listed.
        EXPECT_STREQ(pList->m_category, c.category);
        EXPECT_TRUE(boxes.seen().empty()) << c.category;
    }
}

TEST_F(ListTest, AnnouncementsRefillAndThePlainUpdateKeepsTheRows)
{
    SetRunText("One", "C:\\one.exe");
    SetRunText("Two", "C:\\two.exe");
    TestWindow window;
    CPList* pList = window.List();
    const char registry[] = "Registry";

    // The category travels as a pointer to text inside the LPARAM hint. It is sent twice because a
    // refresh must replace the rows: two values have to give two rows, not four.
    window.Doc()->UpdateAllViews(nullptr, reinterpret_cast<LPARAM>(registry), nullptr);
    window.Doc()->UpdateAllViews(nullptr, reinterpret_cast<LPARAM>(registry), nullptr);
    const std::vector<Row> expected = {{"One", "C:\\one.exe"}, {"Two", "C:\\two.exe"}};
    EXPECT_EQ(Rows(pList), expected);

    // A zero hint carries no category. It must neither refill nor clear the list, and the stored
    // category stays.
    window.Doc()->UpdateAllViews(nullptr, 0, nullptr);
    EXPECT_EQ(Rows(pList), expected);
    EXPECT_STREQ(pList->m_category, "Registry");

    // The hint's text belongs to the sender; the list keeps its own copy.
    {
        std::string hint = "Temp";
        window.Doc()->UpdateAllViews(nullptr, reinterpret_cast<LPARAM>(hint.c_str()), nullptr);
        // Overwriting in place with text of the same length, before the string goes out of scope,
        // means a list that had kept only the pointer could not still read "Temp" from it.
        hint.assign(hint.size(), 'x');
    }
    EXPECT_STREQ(pList->m_category, "Temp");
}

TEST_F(ListTest, RunKeyRowsFollowTheValuesInTheirOrder)
{
    // The two names lie on either side of the limit. 127 characters and a NUL make 128 bytes and
    // are listed; one character more needs 129 and gives an empty row with a box.
    const std::string fits(127, 'n');
    const std::string tooLong(128, 'L');
    const DWORD number = 0x00414243; // "CBA" and a NUL in memory order
    // The NUL in the middle ends the shown text, so only "ab" of the five bytes appears.
    const char binary[] = {'a', 'b', '\0', 'c', 'd'};
    // Three bytes without a NUL must show as "xyz", with nothing added from whatever follows them
    // in memory.
    const char noTerminator[] = {'x', 'y', 'z'};

    SetRunText("Zeta", "C:\\zeta.exe");
    SetRunText("", "C:\\default.exe");
    SetRunText(fits.c_str(), "C:\\fits.exe");
    SetRunText(tooLong.c_str(), "C:\\long.exe");
    SetRunValue("Number", REG_DWORD, &number, sizeof number);
    SetRunValue("Binary", REG_BINARY, binary, sizeof binary);
    SetRunValue("Raw", REG_BINARY, noTerminator, sizeof noTerminator);
    // The 19 bytes are the 18 characters of the text and the NUL. The row shows the variable as
    // written, because the listing does not expand it.
    SetRunValue("Expand", REG_EXPAND_SZ, "%SystemRoot%\\x.exe", 19);
    SetRunText("Alpha", "\"C:\\Program Files\\a.exe\" /quiet");

    TestWindow window;
    CPList* pList = window.List();
    // One press is queued because exactly one value, the one with the overlong name, brings up a
    // box.
    ModalHand boxes({Press(QMessageBox::Ok)});
    pList->ShowCategory("Registry");

    // The rows come in the order the values were written, not sorted: Zeta stands first and Alpha
    // last. The value that could not be read keeps its place as an empty row, so the rows after it
    // do not move up.
    const std::vector<Row> expected = {
        {"Zeta", "C:\\zeta.exe"},
        {"", "C:\\default.exe"},
        {fits, "C:\\fits.exe"},
        {"", ""}, // the name did not fit the buffer
        {"Number", "CBA"},
        {"Binary", "ab"},
        {"Raw", "xyz"},
        {"Expand", "%SystemRoot%\\x.exe"},
        {"Alpha", "\"C:\\Program Files\\a.exe\" /quiet"},
    };
    EXPECT_EQ(Rows(pList), expected);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "");
    EXPECT_EQ(boxes.seen()[0].title, "Debug");
    EXPECT_EQ(boxes.seen()[0].buttonTexts, QStringList{"OK"});
}

// The key is there but holds nothing. A count of zero is an ordinary result, unlike a key that
// cannot be opened.
TEST_F(ListTest, AKeyWithoutValuesGivesNoRowsAndNoBox)
{
    TestWindow window;
    ModalHand boxes;
    window.List()->ShowCategory("Registry");
    EXPECT_EQ(window.List()->GetListCtrl().GetItemCount(), 0);
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(ListTest, AFailedCountListsNothingRatherThanTheEarlierListingsCount)
{
    SetRunText("One", "C:\\one.exe");
    SetRunText("Two", "C:\\two.exe");
    TestWindow window;
    ModalHand boxes;
    // This first listing counts two values. If that number survived into the next listing, a
    // failed count would go unnoticed and the two rows would come back.
    window.List()->ShowCategory("Registry");
    ASSERT_EQ(window.List()->GetListCtrl().GetItemCount(), 2);

    // Set only after the first listing, because the next count uses the flag up.
    g_queryInfoFails = true;
    window.List()->ShowCategory("Registry");
    EXPECT_EQ(window.List()->GetListCtrl().GetItemCount(), 0);
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(ListTest, AMissingKeyIsReportedOnceAndLeavesTheListEmpty)
{
    TestWindow window;
    CPList* pList = window.List();
    // Temp puts one row in the list, so finding it empty later proves that the failed listing
    // cleared it and not merely that nothing was added.
    pList->ShowCategory("Temp");
    HKEY hKey = nullptr;
    // RegDeleteKeyA takes the name of a subkey, so the parent key is opened here.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_ALL_ACCESS,
                            &hKey),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(hKey, "Run"), ERROR_SUCCESS);
    RegCloseKey(hKey);

    ModalHand boxes({Press(QMessageBox::Ok)});
    pList->ShowCategory("Registry");
    EXPECT_EQ(pList->GetListCtrl().GetItemCount(), 0);
    // The failure to open is reported in a single box, and the listing ends there.
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "Error opening the registry");
    EXPECT_EQ(boxes.seen()[0].title, "Pellomarch");
    EXPECT_EQ(boxes.seen()[0].buttonTexts, QStringList{"OK"});
}

TEST_F(ListTest, ValuesThatVanishAfterTheCountGiveEmptyRowsAndADebugBoxEach)
{
    // The unnamed value matters here. A failed enumeration leaves an empty name, and looking up an
    // empty name reads this value, so a listing that went on to the lookup would show its path in
    // the later rows.
    SetRunText("", "C:\\default.exe");
    SetRunText("Second", "C:\\second.exe");
    SetRunText("Third", "C:\\third.exe");
    TestWindow window;
    CPList* pList = window.List();

    // Two values go once the listing has counted three (through a handle of its own: the listing's
    // handle follows the changes of its process, and another process's at its next open).
    g_afterQueryInfo = [] {
        HKEY hKey = nullptr;
        // ASSERT returns from the lambda only, which is allowed because the lambda returns void.
        // The listing then continues as if the hook had finished.
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueA(hKey, "Second"), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueA(hKey, "Third"), ERROR_SUCCESS);
        RegCloseKey(hKey);
    };
    // One press for each of the two vanished values.
    ModalHand boxes({Press(QMessageBox::Ok), Press(QMessageBox::Ok)});
    pList->ShowCategory("Registry");
    // An empty hook shows that the listing did ask for the count. Otherwise the values would not
    // have been deleted during the listing.
    EXPECT_FALSE(g_afterQueryInfo);

    // The rows of the vanished values must not borrow the unnamed value's data.
    const std::vector<Row> expected = {{"", "C:\\default.exe"}, {"", ""}, {"", ""}};
    EXPECT_EQ(Rows(pList), expected);
    ASSERT_EQ(boxes.seen().size(), 2u);
    for (const Seen& box : boxes.seen()) {
        EXPECT_EQ(box.text, "");
        EXPECT_EQ(box.title, "Debug");
    }
}

// The expected rows are built from a search of the same folder, so the test does not assume an
// order, which the host's file system decides. The fixed names checked at the end guard against
// both sides being wrong in the same way.
TEST_F(ListTest, StartupRowsAreTheFilesOfTheFolderInTheirOrder)
{
    const std::filesystem::path folder = m_root.startupFolder();
    // Two levels of folders, with a file inside the first, show that folders are left out and that
    // the listing does not descend into them.
    std::filesystem::create_directories(folder / "Sub" / "Deeper");
    writeFile(folder / "Sub" / "inner.exe");
    writeFile(folder / "Backup.Agent.Lnk");
    writeFile(folder / ".hidden");
    // The backslash is an ordinary character in a file name on the host, so this makes one file
    // and not a file in a folder.
    writeFile(folder / "odd\\name.lnk");
    writeFile(folder / "notes.txt", "text");

    TestWindow window;
    CPList* pList = window.List();

    // What the folder search delivers, in its order, is what the rows must show.
    std::vector<Row> expected;
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((std::string(pList->m_startupDir) + "*.*").c_str(), &data);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    // FindFirstFileA has already filled data with the first entry, so the body must run before
    // FindNextFileA overwrites it.
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            expected.push_back({data.cFileName, data.cFileName});
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    // Four files were written directly into the folder. Without this check two empty lists would
    // compare as equal.
    ASSERT_EQ(expected.size(), 4u);

    ModalHand boxes;
    pList->ShowCategory("Startup");
    EXPECT_EQ(Rows(pList), expected);
    EXPECT_TRUE(boxes.seen().empty());

    std::vector<std::string> names;
    for (const Row& row : Rows(pList))
        names.push_back(row.name);
    EXPECT_NE(std::find(names.begin(), names.end(), ".hidden"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Backup.Agent.Lnk"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Sub"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "inner.exe"), names.end());
    // The host's backslash is shown as a character that cannot separate folders.
    EXPECT_NE(std::find(names.begin(), names.end(), "odd\xEF\x81\x9Cname.lnk"), names.end());
}

TEST_F(ListTest, AnEmptyOrMissingStartupFolderGivesNoRowsAndNoBox)
{
    TestWindow window;
    CPList* pList = window.List();
    const std::filesystem::path folder = m_root.startupFolder();
    std::filesystem::create_directories(folder);
    // The existing but empty folder must come first, because the second round removes it together
    // with its parent.
    for (bool exists : {true, false}) {
        if (!exists)
            std::filesystem::remove_all(folder.parent_path());
        // Puts a row in the list first, so each round also shows that an empty result clears what
        // was there.
        pList->ShowCategory("Temp");
        ModalHand boxes;
        pList->ShowCategory("Startup");
        EXPECT_EQ(pList->GetListCtrl().GetItemCount(), 0) << exists;
        EXPECT_TRUE(boxes.seen().empty()) << exists;
    }
}

TEST_F(ListTest, AWindowsDirectoryThatCannotBeHadOrIsTooLongGivesNoStartupFolder)
{
    std::filesystem::create_directories(m_root.startupFolder());
    writeFile(m_root.startupFolder() / "listed.Lnk");
    // A relative pattern would list the current directory instead.
    TestFolder cwd("cwd");
    writeFile(cwd.path() / "stray.exe");
    // The current directory belongs to the whole process, so it is saved here and put back at the
    // end, before cwd is destroyed.
    const std::filesystem::path oldDir = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());

    auto writes = [](std::string dir) {
        return [dir](LPSTR buffer, UINT size) -> UINT {
            if (dir.size() + 1 > size)
                return static_cast<UINT>(dir.size() + 1);
            std::memcpy(buffer, dir.c_str(), dir.size() + 1);
            return static_cast<UINT>(dir.size());
        };
    };
    // The startup suffix has 27 characters, so 232 + 27 + 1 for the NUL makes 260, which is
    // MAX_PATH. One more character in the directory makes 261, and the startup path must then be
    // empty.
    const std::string longest = "C:\\" + std::string(229, 'w'); // 232 characters: the path just fits
    struct Case {
        const char* what;
        std::function<UINT(LPSTR, UINT)> windowsDirectory;
        std::string startupDir;
    };
    const Case cases[] = {
        {"unavailable", [](LPSTR, UINT) -> UINT { return 0; }, ""},
        {"233 characters", writes(longest + "w"), ""},
        {"longer than the buffer", writes("C:\\" + std::string(300, 'w')), ""},
        {"232 characters", writes(longest), longest + "\\startm~1\\programs\\startup\\"},
    };
    for (const Case& c : cases) {
        // Must be set before the window is made, because the startup path is worked out during
        // creation.
        g_windowsDirectory = c.windowsDirectory;
        {
            TestWindow window;
            // Cleared as soon as the path has been taken, so the rest of the case uses the real
            // directory again.
            g_windowsDirectory = nullptr;
            CPList* pList = window.List();
            // A folder that cannot be had is an empty string and not null, so the pointer can be
            // read in each case.
            ASSERT_NE(pList->m_startupDir, nullptr) << c.what;
            EXPECT_EQ(std::string(pList->m_startupDir), c.startupDir) << c.what;
            ModalHand boxes;
            pList->ShowCategory("Startup");
            // Zero rows have two causes here: with an empty path no search may be made, or
            // stray.exe would appear, while the 232-character directory is well formed but does
            // not exist.
            EXPECT_EQ(pList->GetListCtrl().GetItemCount(), 0) << c.what;
            EXPECT_TRUE(boxes.seen().empty()) << c.what;
        }
    }
    std::filesystem::current_path(oldDir);
}

TEST_F(ListTest, AddEntryAppendsBeyondTheEndAndTakesANullPathAsEmpty)
{
    TestWindow window;
    CPList* pList = window.List();
    ASSERT_TRUE(pList->AddEntry(0, "first", "C:\\first.exe"));
    // Index 7 lies beyond a list of one row, so the entry becomes row 1. The later insert at 0
    // then pushes both rows down.
    ASSERT_TRUE(pList->AddEntry(7, "second", nullptr));
    ASSERT_TRUE(pList->AddEntry(0, "before", "x"));
    const std::vector<Row> expected = {{"before", "x"}, {"first", "C:\\first.exe"}, {"second", ""}};
    EXPECT_EQ(Rows(pList), expected);
}

TEST_F(ListTest, DisplayRequestsCutTheTextToTheBufferAndAnswerOnlyTheirFields)
{
    TestWindow window;
    CPList* pList = window.List();
    ASSERT_TRUE(pList->AddEntry(0, "Program", "C:\\path.exe"));
    // The row's item data is the value the list expects as lParam in a display request, so a
    // request built by hand reaches the same record.
    const LPARAM record = pList->GetListCtrl().GetItemData(0);

    struct Case {
        UINT mask;
        int column;
        int capacity;
        const char* expected; // what the buffer holds afterwards; it starts as "########"
    };
    // The capacity counts the NUL: 8 holds all of "Program", 7 gives "Progra", and 1 leaves room
    // for the NUL alone. With capacity 0 nothing is written, not even a NUL. An unknown column, or
    // a mask without LVIF_TEXT, also leaves the buffer untouched.
    const Case cases[] = {
        {LVIF_TEXT, 0, 64, "Program"},
        {LVIF_TEXT, 1, 64, "C:\\path.exe"},
        {LVIF_TEXT, 0, 4, "Pro"},
        {LVIF_TEXT, 1, 1, ""},
        {LVIF_TEXT, 0, 8, "Program"},
        {LVIF_TEXT, 0, 7, "Progra"},
        {LVIF_TEXT, 2, 64, "########"},
        {LVIF_IMAGE | LVIF_PARAM, 0, 64, "########"},
        {LVIF_TEXT, 0, 0, "########"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // The zeros behind the eight marks end the string, so an untouched buffer reads as exactly
        // "########".
        std::memset(buffer, 0, sizeof buffer);
        std::memset(buffer, '#', 8);
        NMLVDISPINFO info = {};
        info.hdr.hwndFrom = pList->GetSafeHwnd();
        info.hdr.idFrom = static_cast<UINT_PTR>(pList->GetDlgCtrlID());
        info.hdr.code = LVN_GETDISPINFO;
        info.item.mask = c.mask;
        info.item.iItem = 0;
        info.item.iSubItem = c.column;
        info.item.lParam = record;
        info.item.pszText = buffer;
        info.item.cchTextMax = c.capacity;
        // Sent as the control sends it: to its parent, which reflects it back to the list.
        LRESULT result = pList->GetParent()->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(buffer, c.expected) << "mask " << c.mask << " column " << c.column << " capacity " << c.capacity;
    }
}

TEST_F(ListTest, RightClicksAndHeadingClicksLeaveTheRowsAlone)
{
    TestWindow window;
    CPList* pList = window.List();
    // The index 99 appends each row, giving the order b, c, a. That is neither ascending nor
    // descending, so a sort in either direction would show.
    for (const char* name : {"b", "c", "a"})
        pList->AddEntry(99, name, name);
    auto* view = qobject_cast<QTreeView*>(pList->GetWidget());
    ASSERT_NE(view, nullptr);
    const std::vector<Row> before = Rows(pList);

    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    QTest::mouseClick(view->header()->viewport(), Qt::LeftButton, {}, QPoint(view->header()->sectionPosition(0) + 5, 5));
    // Lets queued events run first, so that a delayed reaction to the clicks would also be
    // noticed.
    pumpEvents();
    EXPECT_EQ(Rows(pList), before);
}

// Records and rows: one live record per row after every refresh, and none once the view is gone.
class ListRecordsTest : public ListTest {
protected:
    // Fills the key through one handle. A failed ASSERT here makes GoogleTest skip the test body,
    // so the tests do not run on a key that was never filled.
    void SetUp() override
    {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
        for (int i = 0; i < kValues; ++i) {
            // Both texts are too long for a string's inline storage, so each record owns heap
            // blocks besides itself and a leak weighs more.
            std::string name = "A program with a name too long to be short " + std::to_string(i);
            std::string path = "C:\\Program Files\\A folder with a long name\\program" + std::to_string(i) + ".exe";
            RegSetValueExA(hKey, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>(path.size() + 1));
        }
        RegCloseKey(hKey);
    }

    // Large enough for one leaked refresh to stand out clearly from the small changes in heap use.
    static constexpr int kValues = 200;
};

TEST_F(ListRecordsTest, RefreshesReleaseTheRecordsOfTheRowsTheyReplace)
{
    TestWindow window;
    CPList* pList = window.List();
    const char registry[] = "Registry";
    // The first refreshes let buffers and caches grow to their working size. Counted later, that
    // growth would look like a leak.
    for (int warm = 0; warm < 3; ++warm)
        pList->ShowCategory("Registry");
    ASSERT_EQ(pList->GetListCtrl().GetItemCount(), kValues);

    const std::size_t before = HeapInUse();
    // Alternates between the direct call and the announcement through the document, so that both
    // ways of refilling have to release the old records.
    for (int i = 0; i < 20; ++i) {
        if (i % 2)
            pList->ShowCategory("Registry");
        else
            window.Doc()->UpdateAllViews(nullptr, reinterpret_cast<LPARAM>(registry), nullptr);
    }
    const std::size_t after = HeapInUse();
    ASSERT_EQ(pList->GetListCtrl().GetItemCount(), kValues);
    // One leaked refresh would hold kValues records with their long strings.
    EXPECT_LT(after, before + kValues * sizeof(ProgramEntry)) << before << " -> " << after;
}

TEST_F(ListRecordsTest, TheViewReleasesItsRecordsWhenItGoes)
{
    // One full life of a window. The frame is destroyed explicitly while the TestWindow still
    // exists, so the view's own clean-up is what has to free the records.
    auto cycle = [] {
        TestWindow window;
        window.List()->ShowCategory("Registry");
        EXPECT_EQ(window.List()->GetListCtrl().GetItemCount(), kValues);
        window.DestroyFrame();
    };
    // An uncounted first run takes up the allocations that are made once and then kept.
    cycle();
    const std::size_t before = HeapInUse();
    // Five runs must stay below an allowance of 200 bare records. A view that kept its records
    // would leave 1000, with their strings on top.
    for (int i = 0; i < 5; ++i)
        cycle();
    const std::size_t after = HeapInUse();
    EXPECT_LT(after, before + kValues * sizeof(ProgramEntry)) << before << " -> " << after;
}

// A prefix that Wine itself made: its registry, its Windows directory, and no Start Menu folder
// under the Windows directory.
TEST(ListWineTest, ListsTheRunKeyOfARealWinePrefix)
{
    // Wine is an optional tool, so a machine without it skips the test and does not fail it.
    if (!installed("wineboot") || !installed("wine"))
        GTEST_SKIP() << "Wine is not installed";
    TestFolder prefix("wine");
    ASSERT_TRUE(makeWinePrefix(prefix.path())) << "wineboot -i failed";
    const std::string wine = wineEnv(prefix.path());
    // "wineserver -w" waits until Wine's server has ended. The server writes its registry to the
    // prefix's files, so reading them earlier could miss the new value.
    ASSERT_EQ(std::system((wine + "wine reg add 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' /v Peer /d "
                                  "'C:\\windows\\notepad.exe' /f >/dev/null 2>&1 && "
                           + wine + "wineserver -w").c_str()),
              0);

    setenv("PELLOMARCH_ROOT", prefix.path().c_str(), 1);
    // The reset follows the change of PELLOMARCH_ROOT, so the next use does not go on with a root
    // settled earlier.
    machine::MachineRoot::reset();
    {
        TestWindow window;
        CPList* pList = window.List();
        EXPECT_STREQ(pList->m_startupDir, "C:\\windows\\startm~1\\programs\\startup\\");
        ModalHand boxes;
        pList->ShowCategory("Registry");
        const std::vector<Row> expected = {{"Peer", "C:\\windows\\notepad.exe"}};
        EXPECT_EQ(Rows(pList), expected);
        pList->ShowCategory("Startup");
        // The startup path is formed from the Windows directory, but no such folder lies there, so
        // the listing is empty and no box appears.
        EXPECT_EQ(pList->GetListCtrl().GetItemCount(), 0);
        EXPECT_TRUE(boxes.seen().empty());
    }
    machine::MachineRoot::reset();
}
