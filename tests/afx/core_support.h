#pragma once

// The classes and helpers of the class library's core tests: a document, a view and a frame with
// a two-pane splitter, made through a single-document template, that log which of them handled
// what.

#include "afx/Afx.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace coretest {

inline constexpr UINT ID_BOTH = 40001;  // view, document, frame and application handle it
inline constexpr UINT ID_DOC = 40002;   // document, frame and application
inline constexpr UINT ID_FRAME = 40003; // frame and application
inline constexpr UINT ID_APP = 40004;   // application only
inline constexpr UINT ID_NONE = 40005;  // nobody
inline constexpr UINT ID_OFF = 40006;   // the view, whose update handler disables it
inline constexpr UINT ID_PASSED = 40007; // the view's update handler hands it on; the document's disables it

std::vector<std::string>& Log();
// The machine's root folder of this test process.
std::filesystem::path Root();

// The items of a frame's popups and buttons of its toolbars that carry a command; null when none.
QAction* menuAction(CFrameWnd* frame, UINT id);
QAction* toolAction(CFrameWnd* frame, UINT id);
// The popup of the frame's menu bar with that title, mnemonic left out.
QMenu* menuOf(CFrameWnd* frame, const char* title);
// A click as the window system delivers it: to the Qt window first, at the widget's place (its
// centre when at is null).
void clickThroughWindow(QWidget* w, QPoint at);
void clickThroughWindow(QWidget* w);

class TestDoc : public CDocument {
    DECLARE_DYNCREATE(TestDoc)
public:
    void Serialize(CArchive& ar) override;
    std::string m_payload = "payload";
    std::string m_loaded;

    afx_msg void OnBoth() { Log().push_back("doc"); }
    afx_msg void OnDoc() { Log().push_back("doc"); }
    afx_msg void OnUpdatePassed(CCmdUI* pCmdUI)
    {
        Log().push_back("doc decides");
        pCmdUI->Enable(FALSE);
    }
    DECLARE_MESSAGE_MAP()
};

struct UpdateCall {
    CView* view;
    CView* sender;
    LPARAM hint;
    CObject* object;
};
std::vector<UpdateCall>& Updates();

// Where a context menu was asked for: the window named and the point, (-1, -1) from the keyboard.
struct ContextMenuCall {
    CWnd* window;
    CWnd* pWnd;
    CPoint point;
};
std::vector<ContextMenuCall>& ContextMenus();

class TestView : public CView {
    DECLARE_DYNCREATE(TestView)
public:
    void OnDraw(CDC*) override {}
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    afx_msg void OnBoth() { Log().push_back("view " + std::to_string(GetDlgCtrlID() - AFX_IDW_PANE_FIRST)); }
    afx_msg void OnOff() { Log().push_back("off"); }
    afx_msg void OnUpdateOff(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
    afx_msg void OnUpdatePassed(CCmdUI* pCmdUI)
    {
        Log().push_back("view passes");
        pCmdUI->ContinueRouting();
    }
    afx_msg void OnAdd() { Log().push_back("add"); }
    // The text Add's items are given by the update pass, when set; the row pane's state and text.
    static inline std::string s_addText;
    static inline bool s_rowEnabled = false;
    static inline std::string s_rowText;
    afx_msg void OnUpdateAdd(CCmdUI* pCmdUI);
    afx_msg void OnUpdateRow(CCmdUI* pCmdUI);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    DECLARE_MESSAGE_MAP()

protected:
    // A line edit, so that the control has keys of its own (Ctrl+A selects all, Ctrl+X cuts).
    QWidget* CreateWidget(const CREATESTRUCT& cs, QWidget* pParentWidget) override;
};

class TestFrame : public CFrameWnd {
    DECLARE_DYNCREATE(TestFrame)
public:
    CSplitterWnd m_wndSplitter;
    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;

    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    static inline bool s_plainTitle = false; // clears FWS_ADDTOTITLE, as a program may
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnBoth() { Log().push_back("frame"); }

    // A machine menu made while the program runs: one item per name, the one shown checked, and
    // each item's prompt made from its name.
    std::vector<std::string> m_machines;
    UINT m_shownMachine = 0;
    void GetMessageString(UINT nID, CString& rMessage) const override;
    afx_msg void OnMachine(UINT nID);
    afx_msg void OnUpdateMachine(CCmdUI* pCmdUI);
    // What Undo would take back, as its item says; Undo is grey while empty.
    std::string m_undoText;
    afx_msg void OnUndo() { Log().push_back("undo"); }
    afx_msg void OnUpdateUndo(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()
};

class TestApp : public CWinApp {
public:
    TestApp();
    afx_msg void OnAny(UINT nID) { Log().push_back("app " + std::to_string(nID)); }
    DECLARE_MESSAGE_MAP()
};

// The application with its template registered and the first document opened.
struct Started {
    explicit Started(const char* profile = nullptr);
    ~Started();
    TestApp app;
    TestFrame* frame = nullptr;
    TestDoc* doc = nullptr;
    CView* pane(int col) const;
};

} // namespace coretest
