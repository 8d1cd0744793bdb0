// Memory running out while a row's record is made: the row is missing, nothing is shown, and
// each listing goes on or stops as its source's rule says. The failure is injected through this
// binary's own operator new, which asks the library's new-handler as the standard one does.

#include "FailingNew.h"
#include "ModalHand.h"
#include "testframe.h"
#include "testframe_support.h"

#include "list/PList.h"
#include "win/FileApi.h"
#include "win/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

std::vector<std::string> Names(CPList* pList)
{
    std::vector<std::string> names;
    for (int i = 0; i < pList->GetListCtrl().GetItemCount(); ++i)
        names.push_back(pList->GetListCtrl().GetItemText(i, 0).str());
    return names;
}

class ListMemoryTest : public ::testing::Test {
protected:
    TempRoot m_root;
};

} // namespace

TEST_F(ListMemoryTest, AddEntryRefusesTheRowWhenItsRecordCannotBeMade)
{
    TestWindow window;
    CPList* pList = window.List();
    const std::string longName(40, 'n'), longPath(50, 'p'); // too long to live inside their strings
    struct Case {
        const char* what;
        std::size_t size;
    };
    const Case cases[] = {
        {"the record", sizeof(ProgramEntry)},
        {"the name", longName.size() + 1},
        {"the path", longPath.size() + 1},
    };
    for (const Case& c : cases) {
        ModalHand boxes;
        failAllocation(c.size, 1);
        EXPECT_FALSE(pList->AddEntry(0, longName.c_str(), longPath.c_str())) << c.what;
        EXPECT_FALSE(allocationFailurePending()) << c.what << ": the failure was not reached";
        EXPECT_EQ(pList->GetListCtrl().GetItemCount(), 0) << c.what;
        EXPECT_TRUE(boxes.seen().empty()) << c.what;
    }
    EXPECT_TRUE(pList->AddEntry(0, longName.c_str(), longPath.c_str()));
    EXPECT_EQ(Names(pList), std::vector<std::string>{longName});
}

TEST_F(ListMemoryTest, TheRunKeyListingGoesOnAndTheFolderListingStops)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS,
                            &hKey),
              ERROR_SUCCESS);
    for (const char* name : {"first", "second", "third"})
        RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\x.exe"), 9);
    RegCloseKey(hKey);
    std::filesystem::create_directories(m_root.startupFolder());
    for (const char* name : {"a.Lnk", "b.Lnk", "c.Lnk"})
        writeFile(m_root.startupFolder() / name);

    TestWindow window;
    CPList* pList = window.List();
    pList->ShowCategory("Startup");
    const std::vector<std::string> files = Names(pList);
    ASSERT_EQ(files.size(), 3u);

    struct Case {
        const char* category;
        int failing; // which record cannot be made
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"Registry", 1, {"second", "third"}},
        {"Registry", 2, {"first", "third"}},
        // The search delivers "." and ".." first, so every file comes later: a failure ends the listing.
        {"Startup", 1, {}},
        {"Startup", 2, {files[0]}},
        {"Startup", 3, {files[0], files[1]}},
    };
    // The registry and the folder search make blocks of a record's size too: a first run finds
    // which of those blocks are the records, so that the second fails exactly the one wanted.
    auto recordOrdinal = [pList](const char* category, int failing) {
        std::vector<void*> blocks;
        blocks.reserve(4096);
        pList->ShowCategory("");
        recordAllocations(sizeof(ProgramEntry), &blocks);
        pList->ShowCategory(category);
        recordAllocations(0, nullptr);
        std::vector<int> ordinals;
        for (int row = 0; row < pList->GetListCtrl().GetItemCount(); ++row) {
            void* record = reinterpret_cast<void*>(pList->GetListCtrl().GetItemData(row));
            for (int i = static_cast<int>(blocks.size()) - 1; i >= 0; --i)
                if (blocks[i] == record) {
                    ordinals.push_back(i + 1);
                    break;
                }
        }
        std::sort(ordinals.begin(), ordinals.end());
        pList->ShowCategory("");
        return failing <= static_cast<int>(ordinals.size()) ? ordinals[failing - 1] : -1;
    };
    for (const Case& c : cases) {
        int ordinal = recordOrdinal(c.category, c.failing);
        ASSERT_GT(ordinal, 0) << c.category << ' ' << c.failing;
        ModalHand boxes;
        failAllocation(sizeof(ProgramEntry), ordinal);
        pList->ShowCategory(c.category);
        EXPECT_FALSE(allocationFailurePending()) << c.category << ' ' << c.failing << ": the failure was not reached";
        EXPECT_EQ(Names(pList), c.rows) << c.category << ' ' << c.failing;
        EXPECT_TRUE(boxes.seen().empty()) << c.category;
    }
}
