#include "afx/controls/ListControl.h"

#include "afx/controls/HitTestSides.h"
#include "afx/controls/Notify.h"
#include "afx/controls/SelectionDelegate.h"
#include "afx/wnd/CWnd.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <cstring>
#include <vector>

namespace afx::detail {

ListControl::ListControl(DWORD style, QWidget* parent)
    : QTreeView(parent)
    , m_model(new ListModel([this](int row, int column, LPARAM lParam) { return requestText(row, column, lParam); }, this))
    , m_delegate(new SelectionDelegate(this, false, true))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setAllColumnsShowFocus(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    connect(header(), &QHeaderView::sectionClicked, this, &ListControl::notifyColumnClick);
    // After the selection model's own handlers, which move the selection with the rows.
    const auto forget = [this] { m_selectedRowsKnown = false; };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, forget);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, forget);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, forget);
    connect(m_model, &QAbstractItemModel::modelReset, this, forget);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, forget);
    applyStyle(style);
}

void ListControl::applyStyle(DWORD style)
{
    m_style = style;
    setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                             : QAbstractItemView::ExtendedSelection);
    m_delegate->setShowAlways((style & LVS_SHOWSELALWAYS) != 0);
    header()->setVisible((style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER));
    header()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
    viewport()->update();
}

CString ListControl::requestText(int row, int column, LPARAM lParam, int capacity) const
{
    if (capacity <= 0)
        return {};
    // Painting asks for every visible cell, so the usual capacity needs no heap.
    std::array<char, DisplayTextMax> local{};
    std::vector<char> large;
    char* buffer = local.data();
    if (capacity > DisplayTextMax) {
        large.assign(static_cast<std::size_t>(capacity), '\0');
        buffer = large.data();
    }
    NMLVDISPINFO info{};
    info.item.mask = LVIF_TEXT;
    info.item.iItem = row;
    info.item.iSubItem = column;
    info.item.lParam = lParam;
    info.item.pszText = buffer;
    info.item.cchTextMax = capacity;
    SendNotify(CWnd::FromWidget(this), LVN_GETDISPINFO, info.hdr);
    // The owner may also answer by pointing pszText at a text of its own.
    const char* answer = info.item.pszText;
    if (!answer || answer == LPSTR_TEXTCALLBACK)
        return {};
    return CString(answer, static_cast<int>(strnlen(answer, static_cast<std::size_t>(capacity - 1))));
}

int ListControl::insertColumn(int position, const LVCOLUMN& column)
{
    ListModel::Column c;
    if ((column.mask & LVCF_TEXT) && column.pszText && column.pszText != LPSTR_TEXTCALLBACK)
        c.heading = column.pszText;
    if (column.mask & LVCF_FMT)
        c.format = column.fmt;
    c.width = (column.mask & LVCF_WIDTH) ? column.cx : header()->defaultSectionSize();
    const int at = m_model->insertColumn(position, c);
    header()->resizeSection(at, std::max(c.width, 0));
    return at;
}

bool ListControl::isSelected(int row) const
{
    return selectionModel()->isRowSelected(row, {});
}

int ListControl::selectedCount() const
{
    return static_cast<int>(selectionModel()->selectedRows().size());
}

const std::vector<int>& ListControl::selectedRows() const
{
    if (m_selectedRowsKnown)
        return m_selectedRows;
    m_selectedRows.clear();
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            m_selectedRows.push_back(row);
    std::sort(m_selectedRows.begin(), m_selectedRows.end());
    m_selectedRows.erase(std::unique(m_selectedRows.begin(), m_selectedRows.end()), m_selectedRows.end());
    m_selectedRowsKnown = true;
    return m_selectedRows;
}

int ListControl::nextItem(int after, UINT flags) const
{
    const int count = m_model->rowCountValue();
    const int start = std::max(after + 1, 0);
    if (flags & LVNI_SELECTED) {
        const std::vector<int>& rows = selectedRows();
        const auto next = std::lower_bound(rows.begin(), rows.end(), start);
        const int best = next == rows.end() ? -1 : *next;
        if (best >= 0 && (flags & LVNI_FOCUSED) && currentIndex().row() != best)
            return -1;
        return best;
    }
    if (flags & LVNI_FOCUSED) {
        const int current = currentIndex().isValid() ? currentIndex().row() : -1;
        return current >= start ? current : -1;
    }
    return start < count ? start : -1;
}

UINT ListControl::itemState(int row, UINT mask) const
{
    UINT state = 0;
    if (isSelected(row))
        state |= LVIS_SELECTED;
    if (currentIndex().isValid() && currentIndex().row() == row)
        state |= LVIS_FOCUSED;
    return state & mask;
}

bool ListControl::setItemState(int row, UINT state, UINT mask)
{
    const auto apply = [&](int r) {
        const QModelIndex cell = m_model->index(r, 0);
        if (mask & LVIS_SELECTED) {
            selectionModel()->select(cell, ((state & LVIS_SELECTED) ? QItemSelectionModel::Select
                                                                   : QItemSelectionModel::Deselect)
                                               | QItemSelectionModel::Rows);
        }
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
            selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    };
    // Row -1 stands for every row.
    if (row == -1) {
        for (int r = 0; r < m_model->rowCountValue(); ++r)
            apply(r);
        return true;
    }
    if (!m_model->isRow(row))
        return false;
    apply(row);
    return true;
}

QRect ListControl::itemRect(int row, int code) const
{
    if (!m_model->isRow(row) || m_model->columnCountValue() == 0)
        return {};
    const QRect label = visualRect(m_model->index(row, 0));
    QRect rect = label;
    if (code == LVIR_BOUNDS)
        rect.setWidth(header()->length());
    else if (code == LVIR_ICON)
        rect.setWidth(0); // no image list: the icon takes no room
    return rect.translated(viewport()->geometry().topLeft());
}

int ListControl::hitTest(const QPoint& at, UINT& flags, int& column) const
{
    column = 0;
    if (!rect().contains(at)) {
        flags = SidesBeyond(rect(), at, {LVHT_ABOVE, LVHT_BELOW, LVHT_TOLEFT, LVHT_TORIGHT});
        return -1;
    }
    const QModelIndex hit = indexAt(at - viewport()->geometry().topLeft());
    if (!hit.isValid() || !viewport()->geometry().contains(at)) {
        flags = LVHT_NOWHERE;
        return -1;
    }
    flags = LVHT_ONITEMLABEL;
    column = hit.column();
    return hit.row();
}

// Rows appended since the last paint are shown in this one.
bool ListControl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint)
        m_model->announce();
    return QTreeView::viewportEvent(event);
}

// For the start-up benchmark: the moment a list first painted rows, and the memory the process
// then held, once per process.
void ListControl::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    static bool reported = false;
    if (reported || m_model->rowCountValue() == 0 || !qEnvironmentVariableIsSet("PELLOMARCH_FIRST_PAINT"))
        return;
    reported = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    std::printf("rows-painted %lld %ld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                resident * (sysconf(_SC_PAGESIZE) / 1024));
    std::fflush(stdout);
}

// A plain move onto the row that already has the focus selects it too, as the system list does;
// the toolkit's view changes the selection only when the focus moves.
void ListControl::keyPressEvent(QKeyEvent* event)
{
    QTreeView::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        break;
    default:
        return;
    }
    const QModelIndex current = currentIndex();
    if (event->modifiers() == Qt::NoModifier && current.isValid() && !isSelected(current.row()))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListControl::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void ListControl::focusOutEvent(QFocusEvent* event)
{
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

// A right click the owner leaves alone (NM_RCLICK's result 0) asks for a context menu.
void ListControl::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        const QPointer<ListControl> alive(this);
        if (notifyClick(NM_RCLICK, event->position().toPoint()) == 0 && alive)
            SendContextMenu(CWnd::FromWidget(this), event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton) {
        notifyClick(NM_CLICK, event->position().toPoint());
    }
}

void ListControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        notifyClick(NM_DBLCLK, event->position().toPoint());
}

LRESULT ListControl::notifyClick(UINT code, const QPoint& pos)
{
    const QModelIndex hit = indexAt(pos);
    NMITEMACTIVATE info{};
    info.iItem = hit.isValid() ? hit.row() : -1;
    info.iSubItem = hit.isValid() ? hit.column() : 0;
    info.ptAction = {pos.x(), pos.y()};
    if (hit.isValid())
        info.lParam = m_model->param(hit.row());
    return SendNotify(CWnd::FromWidget(this), code, info.hdr);
}

void ListControl::notifyColumnClick(int column)
{
    NMLISTVIEW info{};
    info.iItem = -1;
    info.iSubItem = column;
    SendNotify(CWnd::FromWidget(this), LVN_COLUMNCLICK, info.hdr);
}

} // namespace afx::detail
