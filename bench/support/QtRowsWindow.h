#pragma once

// The yardstick of the list's figures: a Qt main window as a plain Qt program over a vector of
// rows would make it, with a tree of the three categories beside a two-column list whose model
// reads the vector.

#include <QAbstractTableModel>
#include <QMainWindow>
#include <QString>

#include <utility>
#include <vector>

#include <QTreeView>

#include <functional>

namespace bench_support {

using Rows = std::vector<std::pair<QString, QString>>;

class RowsModel : public QAbstractTableModel {
public:
    void setRows(Rows rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Rows m_rows;
};

// A list view that tells when it has painted rows.
class RowsView : public QTreeView {
public:
    using QTreeView::QTreeView;
    std::function<void()> paintedRows;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class QtRowsWindow : public QMainWindow {
public:
    QtRowsWindow();
    void setRows(Rows rows) { m_model.setRows(std::move(rows)); }
    RowsView* list() const { return m_list; }

private:
    RowsModel m_model;
    RowsView* m_list = nullptr;
};

// Rows from a file of "name<TAB>path" lines.
Rows readRows(const QString& file);

} // namespace bench_support
