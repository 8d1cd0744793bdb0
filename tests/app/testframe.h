#pragma once

// A window that puts the category tree and the program list side by side over one document, as
// the main frame does, for the tests of the panes.

#include "afx/Afx.h"

#include <functional>

class CPList;
class CPTree;
class CPellomarchDoc;

class CTestFrame : public CWnd {
public:
    BOOL CreatePanes(CCreateContext* pContext);
    CPList* List() const { return m_pList; }
    CPTree* Tree() const { return m_pTree; }

private:
    CPList* m_pList = nullptr;
    CPTree* m_pTree = nullptr;
};

// The document and its window; destroying the window ends the views (the document goes last).
class TestWindow {
public:
    // beforeFrame runs once the document exists and before its window and views are made.
    explicit TestWindow(const std::function<void(CPellomarchDoc*)>& beforeFrame = {});
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    CPellomarchDoc* Doc() const { return m_pDoc; }
    CTestFrame* Frame() const { return m_pFrame; }
    CPList* List() const { return m_pFrame->List(); }
    CPTree* Tree() const { return m_pFrame->Tree(); }
    // Destroys the window and its views now; the document stays until the end.
    void DestroyFrame();

private:
    CPellomarchDoc* m_pDoc = nullptr;
    CTestFrame* m_pFrame = nullptr;
};

// Shows `category` and selects the rows named `name` (the first column); the count selected.
unsigned SelectNamed(CPList* pList, const char* category, const char* name);
