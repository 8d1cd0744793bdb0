// The document: routing a command to the views but one, the empty archive, the automation
// object, the application lock, and the template's view class.

#include "testframe.h"
#include "testframe_support.h"

#include "app/PellomarchDoc.h"
#include "app/PellomarchView.h"
#include "list/PList.h"
#include "resource.h"
#include "tree/PTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

const UINT ID_TEST_COMMAND = 40001;
std::vector<std::string> g_asked;
std::vector<std::string> g_handled;

// A view that records being asked; the handling kind also takes ID_TEST_COMMAND.
class CDecliningView : public CView {
public:
    explicit CDecliningView(std::string name) : m_name(std::move(name)) {}
    void OnDraw(CDC*) override {}
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override
    {
        g_asked.push_back(m_name);
        return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }
    std::string m_name;
};

class CHandlingView : public CDecliningView {
public:
    using CDecliningView::CDecliningView;
    void OnTestCommand() { g_handled.push_back(m_name); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHandlingView, CDecliningView)
    ON_COMMAND(ID_TEST_COMMAND, OnTestCommand)
END_MESSAGE_MAP()

} // namespace

TEST(DocTest, RouteCmdToAllViewsAsksTheOthersInOrderUntilOneTakesIt)
{
    struct Case {
        const char* what;
        std::string kinds; // one letter per view: h handles, d declines
        int except;        // index of the view left out, -1 for none
        BOOL result;
        std::vector<std::string> asked;
        std::vector<std::string> handled;
    };
    const Case cases[] = {
        {"no views", "", -1, FALSE, {}, {}},
        {"nobody handles it", "dd", -1, FALSE, {"v0", "v1"}, {}},
        {"null view left out: all asked", "dh", -1, TRUE, {"v0", "v1"}, {"v1"}},
        {"the first handler wins", "hh", -1, TRUE, {"v0"}, {"v0"}},
        {"the view left out is not asked", "hdh", 0, TRUE, {"v1", "v2"}, {"v2"}},
        {"only the view left out handles it", "hd", 0, FALSE, {"v1"}, {}},
    };
    for (const Case& c : cases) {
        CPellomarchDoc* pDoc = static_cast<CPellomarchDoc*>(RUNTIME_CLASS(CPellomarchDoc)->CreateObject());
        pDoc->m_bAutoDelete = FALSE;
        std::vector<CDecliningView*> views;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            std::string name = "v" + std::to_string(i);
            views.push_back(c.kinds[i] == 'h' ? new CHandlingView(name) : new CDecliningView(name));
            pDoc->AddView(views.back());
        }
        g_asked.clear();
        g_handled.clear();
        CView* pExcept = c.except >= 0 ? views[c.except] : nullptr;
        EXPECT_EQ(pDoc->RouteCmdToAllViews(pExcept, ID_TEST_COMMAND, CN_COMMAND, nullptr, nullptr), c.result) << c.what;
        EXPECT_EQ(g_asked, c.asked) << c.what;
        EXPECT_EQ(g_handled, c.handled) << c.what;
        for (CDecliningView* pView : views) {
            pDoc->RemoveView(pView);
            delete pView;
        }
        delete pDoc;
    }
}

TEST(DocTest, TheListsCommandsReachItFromTheTreeAndOthersReachNobody)
{
    TempRoot root;
    TestWindow window;
    CPellomarchDoc* pDoc = window.Doc();
    for (UINT id : {ID_PROGRAM_ADD, ID_PROGRAM_REMOVE}) {
        AFX_CMDHANDLERINFO info = {};
        EXPECT_TRUE(pDoc->RouteCmdToAllViews(window.Tree(), id, CN_COMMAND, nullptr, &info)) << id;
        EXPECT_EQ(info.pTarget, window.List()) << id;
        EXPECT_FALSE(pDoc->RouteCmdToAllViews(window.List(), id, CN_COMMAND, nullptr, &info)) << id;
    }
    for (UINT id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW}) {
        AFX_CMDHANDLERINFO info = {};
        EXPECT_FALSE(pDoc->RouteCmdToAllViews(nullptr, id, CN_COMMAND, nullptr, &info)) << id;
    }
}

TEST(DocTest, SavingWritesAnEmptyFileThatOpensWithoutEffect)
{
    TempRoot root;
    TestFolder folder("doc");
    const std::string path = (folder.path() / "saved.pel").string();
    TestWindow window;
    CPellomarchDoc* pDoc = window.Doc();
    window.List()->ShowCategory("Temp");

    for (int round = 0; round < 2; ++round) {
        writeFile(path, "old contents");
        ASSERT_TRUE(pDoc->OnSaveDocument(path.c_str()));
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
    ASSERT_TRUE(pDoc->OnOpenDocument(path.c_str()));
    window.Doc()->UpdateAllViews(nullptr, 0, nullptr);
    EXPECT_EQ(window.List()->GetListCtrl().GetItemCount(), 1);
    EXPECT_STREQ(window.List()->m_category, "Temp");
}

TEST(DocTest, ANewDocumentHasNoPath)
{
    CPellomarchDoc* pDoc = static_cast<CPellomarchDoc*>(RUNTIME_CLASS(CPellomarchDoc)->CreateObject());
    pDoc->SetPathName("C:\\somewhere.pel", FALSE);
    pDoc->SetModifiedFlag(TRUE);
    EXPECT_TRUE(pDoc->OnNewDocument());
    EXPECT_TRUE(pDoc->GetPathName().IsEmpty());
    EXPECT_FALSE(pDoc->IsModified());
    delete pDoc;
}

TEST(DocTest, EveryDocumentHoldsTheApplicationLockWhileItLives)
{
    ASSERT_TRUE(AfxOleCanExitApp());
    CObject* pFirst = CRuntimeClass::CreateObject("CPellomarchDoc");
    ASSERT_NE(pFirst, nullptr);
    EXPECT_FALSE(AfxOleCanExitApp());
    CObject* pSecond = CRuntimeClass::CreateObject("CPellomarchDoc");
    delete pFirst;
    EXPECT_FALSE(AfxOleCanExitApp());
    delete pSecond;
    EXPECT_TRUE(AfxOleCanExitApp());
}

TEST(DocTest, TheAutomationObjectAnswersItsOwnInterfaceAndHasNoMembers)
{
    EXPECT_EQ(CPellomarchDoc::dispatchMap.lpEntries[0].lpszName, nullptr);
    EXPECT_STREQ(afx::ole::FindInterfacePart(&CPellomarchDoc::interfaceMap, IID_IPellom), "Dispatch");
    const IID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_EQ(afx::ole::FindInterfacePart(&CPellomarchDoc::interfaceMap, other), nullptr);
}

TEST(DocTest, TheClassesAreCreatedByTheirNames)
{
    struct Case {
        const char* name;
        const CRuntimeClass* cls;
        const CRuntimeClass* base;
    };
    const Case cases[] = {
        {"CPellomarchDoc", RUNTIME_CLASS(CPellomarchDoc), RUNTIME_CLASS(CDocument)},
        {"CPellomarchView", RUNTIME_CLASS(CPellomarchView), RUNTIME_CLASS(CView)},
        {"CPList", RUNTIME_CLASS(CPList), RUNTIME_CLASS(CListView)},
        {"CPTree", RUNTIME_CLASS(CPTree), RUNTIME_CLASS(CTreeView)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRuntimeClass::FromName(c.name), c.cls) << c.name;
        CObject* pObject = CRuntimeClass::CreateObject(c.name);
        ASSERT_NE(pObject, nullptr) << c.name;
        EXPECT_STREQ(pObject->GetRuntimeClass()->m_lpszClassName, c.name);
        EXPECT_TRUE(pObject->IsKindOf(c.base)) << c.name;
        EXPECT_FALSE(pObject->IsSerializable()) << c.name;
        delete pObject;
    }
}
