#include "afx/controls/TreeControl.h"

#include "afx/controls/HitTestSides.h"
#include "afx/controls/Notify.h"
#include "afx/controls/QtText.h"
#include "afx/controls/SelectionDelegate.h"
#include "afx/exceptions/CMemoryException.h"
#include "afx/wnd/CWnd.h"

#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <new>

namespace afx::detail {
namespace {

// Where an item keeps what the system's tree item holds besides its shown text.
constexpr int TextRole = Qt::UserRole;     // the exact 8-bit text
constexpr int ImageRole = Qt::UserRole + 1;
constexpr int SelectedImageRole = Qt::UserRole + 2;
constexpr int ParamRole = Qt::UserRole + 3;

// Restores the cause of a selection change when the event that caused it is over.
class CauseScope {
public:
    CauseScope(UINT& cause, UINT now) : m_cause(cause), m_before(cause) { m_cause = now; }
    ~CauseScope() { m_cause = m_before; }

private:
    UINT& m_cause;
    UINT m_before;
};

int compareNoCase(const CString& a, const CString& b)
{
    return a.CompareNoCase(b);
}

} // namespace

TreeControl::TreeControl(DWORD style, QWidget* parent)
    : QTreeWidget(parent)
    , m_delegate(new SelectionDelegate(this, false, false))
{
    setItemDelegate(m_delegate);
    setColumnCount(1);
    setHeaderHidden(true);
    // Screen readers announce the column even while it is hidden: never Qt's "1".
    setHeaderLabel(QString());
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    header()->setStretchLastSection(true);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TreeControl::onSelectionChanged);
    connect(this, &QTreeWidget::itemCollapsed, this, &TreeControl::onCollapsed);
    applyStyle(style);
}

TreeControl::~TreeControl()
{
    // Deleting the items below must not be announced to a window that is going away.
    blockSignals(true);
}

void TreeControl::applyStyle(DWORD style)
{
    m_style = style;
    setRootIsDecorated((style & TVS_LINESATROOT) != 0);
    m_delegate->setShowAlways((style & TVS_SHOWSELALWAYS) != 0);
    viewport()->update();
}

QTreeWidgetItem* TreeControl::itemOf(HTREEITEM hItem) const
{
    auto* item = reinterpret_cast<QTreeWidgetItem*>(hItem);
    return m_live.count(item) ? item : nullptr;
}

HTREEITEM TreeControl::handleOf(const QTreeWidgetItem* item)
{
    return reinterpret_cast<HTREEITEM>(const_cast<QTreeWidgetItem*>(item));
}

HTREEITEM TreeControl::insert(const TVINSERTSTRUCT& insert)
{
    QTreeWidgetItem* parent = invisibleRootItem();
    if (insert.hParent && insert.hParent != TVI_ROOT) {
        parent = itemOf(insert.hParent);
        if (!parent)
            return nullptr;
    }
    const TVITEM& tvi = insert.item;
    CString text;
    if ((tvi.mask & TVIF_TEXT) && tvi.pszText && tvi.pszText != LPSTR_TEXTCALLBACK)
        text = tvi.pszText;

    int position = parent->childCount();
    if (insert.hInsertAfter == TVI_FIRST) {
        position = 0;
    } else if (insert.hInsertAfter == TVI_SORT) {
        position = 0;
        while (position < parent->childCount() && compareNoCase(this->text(parent->child(position)), text) <= 0)
            ++position;
    } else if (QTreeWidgetItem* after = itemOf(insert.hInsertAfter); after && parent->indexOfChild(after) >= 0) {
        position = parent->indexOfChild(after) + 1;
    }

    // An item that cannot be made is refused, as the system's tree refuses it when memory runs out.
    QTreeWidgetItem* item = nullptr;
    try {
        item = new QTreeWidgetItem;
        setText(item, text);
        item->setData(0, ImageRole, (tvi.mask & TVIF_IMAGE) ? tvi.iImage : 0);
        item->setData(0, SelectedImageRole, (tvi.mask & TVIF_SELECTEDIMAGE) ? tvi.iSelectedImage : 0);
        item->setData(0, ParamRole, static_cast<qlonglong>((tvi.mask & TVIF_PARAM) ? tvi.lParam : 0));
        if ((tvi.mask & TVIF_CHILDREN) && tvi.cChildren != 0)
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        m_live.insert(item);
    } catch (CMemoryException* e) {
        e->Delete();
        m_live.erase(item);
        delete item;
        return nullptr;
    } catch (const std::bad_alloc&) {
        m_live.erase(item);
        delete item;
        return nullptr;
    }
    parent->insertChild(position, item);
    if ((tvi.mask & TVIF_STATE) && (tvi.stateMask & TVIS_EXPANDED) && (tvi.state & TVIS_EXPANDED))
        item->setExpanded(true);
    return handleOf(item);
}

void TreeControl::forget(QTreeWidgetItem* item)
{
    m_live.erase(item);
    for (int i = 0; i < item->childCount(); ++i)
        forget(item->child(i));
}

bool TreeControl::contains(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item) const
{
    for (; item; item = item->parent())
        if (item == ancestor)
            return true;
    return false;
}

bool TreeControl::remove(HTREEITEM hItem)
{
    if (hItem == TVI_ROOT || !hItem) {
        removeAll();
        return true;
    }
    QTreeWidgetItem* item = itemOf(hItem);
    if (!item)
        return false;
    if (contains(item, m_selected))
        m_selected = nullptr;
    forget(item);
    delete item;
    return true;
}

void TreeControl::removeAll()
{
    m_selected = nullptr;
    m_live.clear();
    clear();
}

HTREEITEM TreeControl::next(HTREEITEM hItem, UINT code) const
{
    QTreeWidgetItem* item = itemOf(hItem);
    auto sibling = [&](int step) -> QTreeWidgetItem* {
        if (!item)
            return nullptr;
        QTreeWidgetItem* parent = item->parent() ? item->parent() : invisibleRootItem();
        const int at = parent->indexOfChild(item) + step;
        return at >= 0 && at < parent->childCount() ? parent->child(at) : nullptr;
    };
    switch (code) {
    case TVGN_ROOT: return handleOf(topLevelItem(0));
    case TVGN_CARET: return selected();
    case TVGN_NEXT: return handleOf(sibling(1));
    case TVGN_PREVIOUS: return handleOf(sibling(-1));
    case TVGN_PARENT: return item ? handleOf(item->parent()) : nullptr;
    case TVGN_CHILD:
        if (!hItem || hItem == TVI_ROOT)
            return handleOf(topLevelItem(0));
        return item && item->childCount() > 0 ? handleOf(item->child(0)) : nullptr;
    case TVGN_FIRSTVISIBLE: return handleOf(itemAt(0, 0) ? itemAt(0, 0) : topLevelItem(0));
    case TVGN_NEXTVISIBLE: return item ? handleOf(itemBelow(item)) : nullptr;
    case TVGN_PREVIOUSVISIBLE: return item ? handleOf(itemAbove(item)) : nullptr;
    default: return nullptr;
    }
}

bool TreeControl::select(HTREEITEM hItem, UINT code)
{
    QTreeWidgetItem* item = itemOf(hItem);
    if (hItem && !item)
        return false;
    switch (code) {
    case TVGN_CARET:
        if (item) {
            setCurrentItem(item);
            scrollToItem(item);
        } else {
            clearSelection();
        }
        return true;
    case TVGN_FIRSTVISIBLE:
        if (item)
            scrollToItem(item, QAbstractItemView::PositionAtTop);
        return item != nullptr;
    case TVGN_DROPHILITE:
        return true;
    default:
        return false;
    }
}

CString TreeControl::text(const QTreeWidgetItem* item) const
{
    if (!item)
        return {};
    const QByteArray bytes = item->data(0, TextRole).toByteArray();
    return CString(bytes.constData(), static_cast<int>(bytes.size()));
}

void TreeControl::setText(QTreeWidgetItem* item, const char* text)
{
    const QByteArray bytes(text ? text : "");
    item->setData(0, TextRole, bytes);
    item->setText(0, QString::fromUtf8(bytes));
}

TVITEM TreeControl::describe(QTreeWidgetItem* item) const
{
    TVITEM tvi{};
    if (!item)
        return tvi;
    tvi.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    tvi.hItem = handleOf(item);
    tvi.stateMask = TVIS_SELECTED | TVIS_EXPANDED;
    tvi.state = (item->isSelected() ? TVIS_SELECTED : 0) | (item->isExpanded() ? TVIS_EXPANDED : 0);
    tvi.lParam = static_cast<LPARAM>(item->data(0, ParamRole).toLongLong());
    return tvi;
}

bool TreeControl::getItem(TVITEM& tvi) const
{
    QTreeWidgetItem* item = itemOf(tvi.hItem);
    if (!item)
        return false;
    if ((tvi.mask & TVIF_TEXT) && tvi.pszText && tvi.cchTextMax > 0) {
        const CString t = text(item);
        const int n = std::min(t.GetLength(), tvi.cchTextMax - 1);
        std::memcpy(tvi.pszText, static_cast<LPCTSTR>(t), static_cast<std::size_t>(n));
        tvi.pszText[n] = '\0';
    }
    if (tvi.mask & TVIF_IMAGE)
        tvi.iImage = item->data(0, ImageRole).toInt();
    if (tvi.mask & TVIF_SELECTEDIMAGE)
        tvi.iSelectedImage = item->data(0, SelectedImageRole).toInt();
    if (tvi.mask & TVIF_PARAM)
        tvi.lParam = static_cast<LPARAM>(item->data(0, ParamRole).toLongLong());
    if (tvi.mask & TVIF_STATE)
        tvi.state = describe(item).state & tvi.stateMask;
    if (tvi.mask & TVIF_CHILDREN)
        tvi.cChildren = item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    return true;
}

bool TreeControl::setItem(const TVITEM& tvi)
{
    QTreeWidgetItem* item = itemOf(tvi.hItem);
    if (!item)
        return false;
    if ((tvi.mask & TVIF_TEXT) && tvi.pszText && tvi.pszText != LPSTR_TEXTCALLBACK)
        setText(item, tvi.pszText);
    if (tvi.mask & TVIF_IMAGE)
        item->setData(0, ImageRole, tvi.iImage);
    if (tvi.mask & TVIF_SELECTEDIMAGE)
        item->setData(0, SelectedImageRole, tvi.iSelectedImage);
    if (tvi.mask & TVIF_PARAM)
        item->setData(0, ParamRole, static_cast<qlonglong>(tvi.lParam));
    if ((tvi.mask & TVIF_STATE) && (tvi.stateMask & TVIS_EXPANDED))
        item->setExpanded((tvi.state & TVIS_EXPANDED) != 0);
    if (tvi.mask & TVIF_CHILDREN)
        item->setChildIndicatorPolicy(tvi.cChildren ? QTreeWidgetItem::ShowIndicator
                                                    : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return true;
}

bool TreeControl::expand(HTREEITEM hItem, UINT code)
{
    QTreeWidgetItem* item = itemOf(hItem);
    if (!item)
        return false;
    switch (code & 0x3) {
    case TVE_EXPAND: item->setExpanded(true); return true;
    case TVE_COLLAPSE: item->setExpanded(false); return true;
    case TVE_TOGGLE: item->setExpanded(!item->isExpanded()); return true;
    default: return false;
    }
}

QRect TreeControl::itemRect(QTreeWidgetItem* item, bool textOnly) const
{
    QRect rect = visualItemRect(item);
    if (rect.isNull())
        return {};
    if (textOnly)
        rect.setWidth(std::min(rect.width(), fontMetrics().horizontalAdvance(item->text(0)) + 6));
    else
        rect = QRect(0, rect.top(), viewport()->width(), rect.height());
    return rect.translated(viewport()->geometry().topLeft());
}

QTreeWidgetItem* TreeControl::hitTest(const QPoint& at, UINT& flags) const
{
    if (!rect().contains(at)) {
        flags = SidesBeyond(rect(), at, {TVHT_ABOVE, TVHT_BELOW, TVHT_TOLEFT, TVHT_TORIGHT});
        return nullptr;
    }
    QTreeWidgetItem* item = viewport()->geometry().contains(at) ? itemAt(at - viewport()->geometry().topLeft()) : nullptr;
    if (!item) {
        flags = TVHT_NOWHERE;
        return nullptr;
    }
    const QRect label = itemRect(item, true);
    if (at.x() < label.left())
        flags = TVHT_ONITEMINDENT;
    else if (at.x() > label.right())
        flags = TVHT_ONITEMRIGHT;
    else
        flags = TVHT_ONITEMLABEL;
    return item;
}

void TreeControl::onSelectionChanged()
{
    const QList<QTreeWidgetItem*> now = selectedItems();
    QTreeWidgetItem* item = now.isEmpty() ? nullptr : now.first();
    if (item == m_selected)
        return;
    NMTREEVIEW info{};
    info.action = m_cause;
    info.itemOld = describe(m_selected);
    m_selected = item;
    info.itemNew = describe(item);
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    info.ptDrag = {cursor.x(), cursor.y()};
    SendNotify(CWnd::FromWidget(this), TVN_SELCHANGED, info.hdr);
}

// As the system's tree: an item hidden by the collapse gives the selection to the collapsed item,
// and the change is announced like any other.
void TreeControl::onCollapsed(QTreeWidgetItem* item)
{
    if (m_selected && m_selected != item && contains(item, m_selected))
        setCurrentItem(item);
}

// Announced like any other change.
void TreeControl::selectFirstIfNone()
{
    if (!m_selected && topLevelItemCount() > 0) {
        CauseScope cause(m_cause, TVC_UNKNOWN);
        setCurrentItem(topLevelItem(0));
    }
}

// The one column is named as the control is, so that it is announced by the tree's own name.
void TreeControl::changeEvent(QEvent* event)
{
    QTreeWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange)
        setHeaderLabel(windowTitle());
}

void TreeControl::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    selectFirstIfNone();
    notifySimple(NM_SETFOCUS);
    viewport()->update();
}

void TreeControl::focusOutEvent(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    notifySimple(NM_KILLFOCUS);
    viewport()->update();
}

void TreeControl::mousePressEvent(QMouseEvent* event)
{
    CauseScope cause(m_cause, TVC_BYMOUSE);
    QTreeWidget::mousePressEvent(event);
}

// A right click the owner leaves alone (NM_RCLICK's result 0) asks for a context menu.
void TreeControl::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        const QPointer<TreeControl> alive(this);
        if (notifySimple(NM_RCLICK) == 0 && alive)
            SendContextMenu(CWnd::FromWidget(this), event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton) {
        notifySimple(NM_CLICK);
    }
}

void TreeControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    CauseScope cause(m_cause, TVC_BYMOUSE);
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        notifySimple(NM_DBLCLK);
}

void TreeControl::keyPressEvent(QKeyEvent* event)
{
    CauseScope cause(m_cause, TVC_BYKEYBOARD);
    QTreeWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags TreeControl::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const
{
    // The system's tree keeps its one selected item once it has one: a click on blank space or a
    // Ctrl+click never clears it.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    if (event && event->type() == QEvent::MouseButtonRelease)
        return QItemSelectionModel::NoUpdate;
    // A right click only points at an item (NM_RCLICK); it does not select it.
    if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        && static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton)
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

LRESULT TreeControl::notifySimple(UINT code)
{
    NMHDR hdr{};
    return SendNotify(CWnd::FromWidget(this), code, hdr);
}

// The system's tree marks only the selected item's label; the row's indentation stays unmarked.
void TreeControl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem row = option;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        row.palette.setBrush(group, QPalette::Highlight, Qt::transparent);
    QTreeWidget::drawRow(painter, row, index);
}

void TreeControl::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    const bool lines = (m_style & TVS_HASLINES) != 0;
    const bool buttons = (m_style & TVS_HASBUTTONS) != 0;
    const int indent = indentation();
    if ((!lines && !buttons) || rect.width() < indent)
        return;

    painter->save();
    QRect cell(rect.right() - indent + 1, rect.top(), indent, rect.height());
    const QPoint centre = cell.center();
    if (lines) {
        painter->setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
        const bool hasNext = index.sibling(index.row() + 1, 0).isValid();
        const bool firstRoot = !index.parent().isValid() && index.row() == 0;
        painter->drawLine(centre.x(), centre.y(), cell.right(), centre.y());
        painter->drawLine(centre.x(), firstRoot ? centre.y() : cell.top(), centre.x(),
                          hasNext ? cell.bottom() : centre.y());
        QRect column = cell.translated(-indent, 0);
        for (QModelIndex up = index.parent(); up.isValid() && column.left() >= rect.left(); up = up.parent()) {
            if (up.sibling(up.row() + 1, 0).isValid())
                painter->drawLine(column.center().x(), column.top(), column.center().x(), column.bottom());
            column.translate(-indent, 0);
        }
    }
    const QTreeWidgetItem* item = itemFromIndex(index);
    const bool expandable = item && (item->childCount() > 0
                                     || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
    if (buttons && expandable) {
        const QRect box(centre.x() - 4, centre.y() - 4, 8, 8);
        painter->setPen(palette().color(QPalette::Mid));
        painter->setBrush(palette().color(QPalette::Base));
        painter->drawRect(box);
        painter->setPen(palette().color(QPalette::Text));
        painter->drawLine(box.left() + 2, centre.y(), box.right() - 2, centre.y());
        if (!isExpanded(index))
            painter->drawLine(centre.x(), box.top() + 2, centre.x(), box.bottom() - 2);
    }
    painter->restore();
}

} // namespace afx::detail
