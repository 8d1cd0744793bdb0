#pragma once

// A frame that puts the category tree and the program list side by side over one document, as
// the main window does, for the tests of the panes.

#include "afx/Afx.h"

#include <functional>

class CPList;
class CPTree;
class CPellomarchDoc;

class CTestFrame : public CFrameWnd {
public:
    CSplitterWnd m_wndSplitter;

    CPList* List() const;
    CPTree* Tree() const;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
};

// The document and its frame; destroying the frame ends the views (the document is deleted last).
class TestWindow {
public:
    // beforeFrame runs once the document exists and before its frame and views are made.
    explicit TestWindow(const std::function<void(CPellomarchDoc*)>& beforeFrame = {});
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    CPellomarchDoc* Doc() const { return m_pDoc; }
    CTestFrame* Frame() const { return m_pFrame; }
    CPList* List() const { return m_pFrame->List(); }
    CPTree* Tree() const { return m_pFrame->Tree(); }
    // Destroys the frame and its views now; the document stays until the end.
    void DestroyFrame();

private:
    CPellomarchDoc* m_pDoc = nullptr;
    CTestFrame* m_pFrame = nullptr;
};
