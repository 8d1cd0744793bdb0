#pragma once

// Inside the library only: the Qt side of a static splitter.

#include <QSplitter>

#include <vector>

class CWnd;

namespace afx::detail {

class SplitterImpl : public QObject {
public:
    SplitterImpl(int rows, int cols);

    QWidget* build(QWidget* parent);
    QSplitter* row(int r) const { return m_rows[static_cast<size_t>(r)]; }
    void place(CWnd* pane, int r, int c);
    void setIdealWidth(int c, int cx) { m_colIdeal[static_cast<size_t>(c)] = cx; }
    void setIdealHeight(int r, int cy) { m_rowIdeal[static_cast<size_t>(r)] = cy; }
    int idealWidth(int c) const { return m_colIdeal[static_cast<size_t>(c)]; }
    CWnd* pane(int r, int c) const { return m_panes[static_cast<size_t>(r * m_cols + c)]; }
    void forget(CWnd* pane);
    void applySizes();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_rowsCount;
    int m_cols;
    QSplitter* m_outer = nullptr;
    std::vector<QSplitter*> m_rows;
    std::vector<CWnd*> m_panes;
    std::vector<int> m_colIdeal;
    std::vector<int> m_rowIdeal;
    bool m_sized = false;
};

} // namespace afx::detail
