#include "QtRowsWindow.h"

#include <QFile>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>

namespace bench_support {

void RowsModel::setRows(Rows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int RowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant RowsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const auto& row = m_rows[static_cast<std::size_t>(index.row())];
    return index.column() == 0 ? row.first : row.second;
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return section == 0 ? QStringLiteral("Program Name") : QStringLiteral("Path");
}

void RowsView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (paintedRows && model()->rowCount() > 0)
        paintedRows();
}

QtRowsWindow::QtRowsWindow()
{
    auto* splitter = new QSplitter(this);
    auto* tree = new QTreeView(splitter);
    auto* categories = new QStandardItemModel(tree);
    for (const char* name : { "Registry", "Startup", "Temp" })
        categories->appendRow(new QStandardItem(QString::fromLatin1(name)));
    tree->setModel(categories);
    tree->setHeaderHidden(true);
    m_list = new RowsView(splitter);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setModel(&m_model);
    setCentralWidget(splitter);
    resize(640, 480);
}

Rows readRows(const QString& file)
{
    Rows rows;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return rows;
    const QByteArray bytes = in.readAll();
    for (const QByteArray& line : bytes.split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab >= 0)
            rows.emplace_back(QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1)));
    }
    return rows;
}

} // namespace bench_support
