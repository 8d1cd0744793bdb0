#include "afx/controls/ListModel.h"

#include "afx/controls/QtText.h"
#include "afx/exceptions/CMemoryException.h"

#include <algorithm>
#include <new>

namespace afx::detail {
namespace {

Qt::Alignment alignmentOf(int format)
{
    switch (format & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

ListModel::ListModel(TextRequest request, QObject* parent)
    : QAbstractItemModel(parent)
    , m_request(std::move(request))
{
}

int ListModel::insertColumn(int position, Column column)
{
    const int at = std::clamp(position, 0, columnCountValue());
    beginInsertColumns({}, at, at);
    m_columns.insert(m_columns.begin() + at, std::move(column));
    endInsertColumns();
    return at;
}

bool ListModel::deleteColumn(int position)
{
    if (position < 0 || position >= columnCountValue())
        return false;
    beginRemoveColumns({}, position, position);
    m_columns.erase(m_columns.begin() + position);
    endRemoveColumns();
    return true;
}

ListModel::Column* ListModel::column(int position)
{
    if (position < 0 || position >= columnCountValue())
        return nullptr;
    return &m_columns[static_cast<std::size_t>(position)];
}

int ListModel::insertRow(int position, bool callbackText, const char* text, int image, LPARAM lParam)
{
    // Room first: a row that cannot be stored is refused (-1) before the views hear of it, as the
    // system's list refuses a row when memory runs out.
    if (m_rows.size() == m_rows.capacity()) {
        try {
            m_rows.reserve(std::max<std::size_t>(16, m_rows.size() * 2));
        } catch (CMemoryException* e) {
            e->Delete();
            return -1;
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    const int at = std::min(position, rowCountValue());
    Row row;
    row.lParam = lParam;
    row.image = image;
    row.callback = callbackText;
    if (at == rowCountValue()) {
        m_rows.push_back(std::move(row));
        if (!m_announceQueued) {
            m_announceQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_announceQueued = false;
                announce();
            }, Qt::QueuedConnection);
        }
    } else {
        announce();
        beginInsertRows({}, at, at);
        m_rows.insert(m_rows.begin() + at, std::move(row));
        ++m_announced;
        endInsertRows();
    }
    if (!callbackText && text && *text)
        setText(at, 0, text);
    return at;
}

void ListModel::announce()
{
    if (m_announced >= rowCountValue())
        return;
    beginInsertRows({}, m_announced, rowCountValue() - 1);
    m_announced = rowCountValue();
    endInsertRows();
}

bool ListModel::deleteRow(int row)
{
    if (!isRow(row))
        return false;
    announce();
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    --m_announced;
    endRemoveRows();
    return true;
}

void ListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_announced = 0;
    endResetModel();
}

void ListModel::setImage(int row, int image)
{
    m_rows[static_cast<std::size_t>(row)].image = image;
}

bool ListModel::isCallback(int row, int column) const
{
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    if (r.own && static_cast<std::size_t>(column) < r.own->isSet.size() && r.own->isSet[static_cast<std::size_t>(column)])
        return false;
    return r.callback;
}

CString ListModel::text(int row, int column) const
{
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    const auto c = static_cast<std::size_t>(column);
    if (r.own && c < r.own->isSet.size() && r.own->isSet[c])
        return r.own->texts[c];
    if (r.callback && m_request)
        return m_request(row, column, r.lParam);
    return {};
}

void ListModel::setText(int row, int column, const char* text)
{
    Row& r = m_rows[static_cast<std::size_t>(row)];
    const auto c = static_cast<std::size_t>(column);
    if (text == LPSTR_TEXTCALLBACK) {
        if (r.own && c < r.own->isSet.size())
            r.own->isSet[c] = false;
        if (column == 0)
            r.callback = true;
    } else {
        if (!r.own)
            r.own = std::make_unique<OwnTexts>();
        if (r.own->texts.size() <= c) {
            r.own->texts.resize(c + 1);
            r.own->isSet.resize(c + 1, false);
        }
        r.own->texts[c] = text;
        r.own->isSet[c] = true;
        if (column == 0)
            r.callback = false;
    }
    // A row the views have not heard of yet needs no news of its change.
    if (row < m_announced)
        emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

QModelIndex ListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || !isRow(row) || column < 0 || column >= columnCountValue())
        return {};
    // A row asked for by number, though the views have not heard of it yet, is announced first.
    if (row >= m_announced)
        const_cast<ListModel*>(this)->announce();
    return createIndex(row, column);
}

QModelIndex ListModel::parent(const QModelIndex&) const
{
    return {};
}

int ListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_announced;
}

int ListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCountValue();
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return toQString(text(index.row(), index.column()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(m_columns[static_cast<std::size_t>(index.column())].format));
    default:
        return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCountValue())
        return {};
    const Column& c = m_columns[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return toQString(c.heading);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(c.format));
    default:
        return {};
    }
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace afx::detail
