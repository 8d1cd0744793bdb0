#pragma once

// The tree drawn by Qt: items with the system tree's text, images and item data; lines and expand
// buttons as the TVS_ styles ask; the selection announced to the owner (TVN_SELCHANGED) whenever it
// changes, by mouse, by keyboard or by the control itself.

#include "afx/CString.h"
#include "afx/wnd/FocusTaker.h"
#include "win/CommCtrl.h"

#include <QTreeWidget>

#include <unordered_set>

namespace afx::detail {

class SelectionDelegate;

class TreeControl : public QTreeWidget, public FocusTaker {
public:
    // Notifications come from the window this widget is bound to, looked up each time.
    TreeControl(DWORD style, QWidget* parent);
    ~TreeControl() override;

    void syncStyle(DWORD style)
    {
        if (style != m_style)
            applyStyle(style);
    }
    void applyStyle(DWORD style);

    // A live item of this tree, or null for null, TVI_ROOT and handles of deleted items.
    QTreeWidgetItem* itemOf(HTREEITEM hItem) const;
    static HTREEITEM handleOf(const QTreeWidgetItem* item);

    HTREEITEM insert(const TVINSERTSTRUCT& insert);
    bool remove(HTREEITEM hItem);
    void removeAll();
    int count() const { return static_cast<int>(m_live.size()); }
    HTREEITEM next(HTREEITEM hItem, UINT code) const;
    bool select(HTREEITEM hItem, UINT code);
    HTREEITEM selected() const { return handleOf(m_selected); }
    void focusGiven() override { selectFirstIfNone(); }

    CString text(const QTreeWidgetItem* item) const;
    void setText(QTreeWidgetItem* item, const char* text);
    bool getItem(TVITEM& tvi) const;
    bool setItem(const TVITEM& tvi);
    bool expand(HTREEITEM hItem, UINT code);

    // In the control's own coordinates: the item's line, or with textOnly its label.
    QRect itemRect(QTreeWidgetItem* item, bool textOnly) const;
    // The item at a point of the client area, or null; flags as TVHITTESTINFO gives them.
    QTreeWidgetItem* hitTest(const QPoint& at, UINT& flags) const;

protected:
    // The system's tree selects its first item when it gets the focus with nothing selected.
    void selectFirstIfNone();
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void onSelectionChanged();
    void onCollapsed(QTreeWidgetItem* item);
    void forget(QTreeWidgetItem* item);
    bool contains(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item) const;
    TVITEM describe(QTreeWidgetItem* item) const;
    LRESULT notifySimple(UINT code);

    DWORD m_style = 0;
    SelectionDelegate* m_delegate;
    std::unordered_set<const QTreeWidgetItem*> m_live;
    QTreeWidgetItem* m_selected = nullptr;
    UINT m_cause = TVC_UNKNOWN;
};

} // namespace afx::detail
