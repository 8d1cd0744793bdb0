#pragma once

// The report list drawn by Qt: a flat item view over ListModel with the system list's selection
// (click, Ctrl+click, Shift+click) and its notifications to the owner.

#include "afx/controls/ListModel.h"

#include <QTreeView>

#include <vector>

namespace afx::detail {

class SelectionDelegate;

class ListControl : public QTreeView {
public:
    // The longest cell text a display request can return, NUL included.
    static constexpr int DisplayTextMax = 260;

    // Notifications come from the window this widget is bound to, looked up each time, so none
    // reaches a window that is gone.
    ListControl(DWORD style, QWidget* parent);

    // Follows the window's style when it was changed after creation.
    void syncStyle(DWORD style)
    {
        if (style != m_style)
            applyStyle(style);
    }
    void applyStyle(DWORD style);

    ListModel& items() { return *m_model; }
    const ListModel& items() const { return *m_model; }

    // The display request for one cell, text cut to capacity - 1 characters.
    CString requestText(int row, int column, LPARAM lParam, int capacity = DisplayTextMax) const;

    int insertColumn(int position, const LVCOLUMN& column);
    int selectedCount() const;
    // The first row after `after` (-1: from the top) that meets the LVNI_ flags.
    int nextItem(int after, UINT flags) const;
    UINT itemState(int row, UINT mask) const;
    bool setItemState(int row, UINT state, UINT mask);

    // In the control's own coordinates, as the window's client area is: the header included.
    QRect itemRect(int row, int code) const;
    // The row at a point of the client area, or -1; flags and column as LVHITTESTINFO gives them.
    int hitTest(const QPoint& at, UINT& flags, int& column) const;

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    LRESULT notifyClick(UINT code, const QPoint& pos);
    void notifyColumnClick(int column);
    bool isSelected(int row) const;
    const std::vector<int>& selectedRows() const;

    DWORD m_style = 0;
    ListModel* m_model; // owned by the view as its child
    SelectionDelegate* m_delegate;
    // The selected rows in order, made again after the selection or the rows change: a walk over
    // K selected rows of a long list then costs K look-ups, not K copies of the selection.
    mutable std::vector<int> m_selectedRows;
    mutable bool m_selectedRowsKnown = false;
};

} // namespace afx::detail
