#pragma once

class CPList;
class CPellomarchDoc;
class CWnd;

namespace bench_support {

// A shown top-level window holding one program list over a document of its own; throws when a
// window cannot be made.
class ListWindow {
public:
    ListWindow();
    ~ListWindow();
    ListWindow(const ListWindow&) = delete;
    ListWindow& operator=(const ListWindow&) = delete;

    CPList* List() const { return m_pList; }
    // Paints the list's rows now, as the screen would next show them; false where the list has no
    // scroll area to paint.
    bool PaintList() const;

private:
    CPellomarchDoc* m_pDoc = nullptr;
    CWnd* m_pFrame = nullptr;
    CPList* m_pList = nullptr;
};

} // namespace bench_support
