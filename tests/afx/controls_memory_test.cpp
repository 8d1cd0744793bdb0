// A failing allocation, injected through this binary's own global operator new, must reach the
// program as the library's CMemoryException*.

#include "FailingNew.h"
#include "afx/Afx.h"
#include "afx/exceptions/CMemoryException.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Record {
    char name[64];
};

// What the program does when it makes a row's record.
bool makeRecord(Record*& out)
{
    try {
        out = new Record;
    } catch (CMemoryException* e) {
        e->Delete();
        return false;
    }
    return true;
}

TEST(CMemoryException, AFailingNewThrowsItAndDeleteKeepsItUsable)
{
    Record* r = nullptr;
    testing_support::failNextAllocation();
    EXPECT_FALSE(makeRecord(r));
    EXPECT_EQ(r, nullptr);
    // The next allocation works again, and a second failure throws a live object once more.
    ASSERT_TRUE(makeRecord(r));
    delete r;
    testing_support::failNextAllocation();
    try {
        r = new Record;
        FAIL() << "no exception";
    } catch (CMemoryException* e) {
        char text[8];
        EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
        EXPECT_STREQ(text, "Out of ");
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CException)));
        e->Delete();
    }
    EXPECT_FALSE(testing_support::allocationFailurePending());
}

TEST(CMemoryException, DeleteFreesOnlyWhatWasMadeForTheThrow)
{
    // Leak checking fails this test when Delete() keeps a heap object alive.
    CException* heap = new CMemoryException;
    heap->Delete();
    CMemoryException onStack(FALSE);
    onStack.Delete();
    char text[32];
    EXPECT_TRUE(onStack.GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "Out of memory.");
    EXPECT_FALSE(CException().GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "");
}

// The controls refuse what they cannot store instead of letting the exception through: the
// program expects -1 from InsertItem then, and catches nothing there.
TEST(CMemoryException, ControlsRefuseItemsThatCannotBeStored)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "memory";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    CWnd host;
    const RECT rect{0, 0, 200, 200};
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_OVERLAPPEDWINDOW, rect, nullptr, 0));
    CListCtrl list;
    ASSERT_TRUE(list.Create(LVS_REPORT, rect, &host, 1));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(0, rect, &host, 2));

    testing_support::failNextAllocation();
    EXPECT_EQ(list.InsertItem(0, "a"), -1);
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.InsertItem(0, "a"), 0);

    testing_support::failNextAllocation();
    EXPECT_EQ(tree.InsertItem("a"), nullptr);
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_NE(tree.InsertItem("a"), nullptr);
    EXPECT_FALSE(testing_support::allocationFailurePending());

    tree.DestroyWindow();
    list.DestroyWindow();
    host.DestroyWindow();
}

} // namespace
