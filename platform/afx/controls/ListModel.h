#pragma once

// The rows of a report list. A row keeps its item data and image and, only where the program set
// one, its own texts; every other cell is asked of the owner each time it is shown.

#include "afx/CString.h"
#include "win/CommCtrl.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

namespace afx::detail {

class ListModel : public QAbstractItemModel {
public:
    // Asks the owner for the text of a callback cell (the display request).
    using TextRequest = std::function<CString(int row, int column, LPARAM lParam)>;

    explicit ListModel(TextRequest request, QObject* parent = nullptr);

    struct Column {
        CString heading;
        int format = LVCFMT_LEFT;
        int width = 0;
    };

    int insertColumn(int position, Column column);
    bool deleteColumn(int position);
    int columnCountValue() const { return static_cast<int>(m_columns.size()); }
    Column* column(int position);

    // Returns the row's index, or -1 when there is no memory for it; position at or past the end
    // appends.
    int insertRow(int position, bool callbackText, const char* text, int image, LPARAM lParam);
    bool deleteRow(int row);
    void clear();
    int rowCountValue() const { return static_cast<int>(m_rows.size()); }

    bool isRow(int row) const { return row >= 0 && row < rowCountValue(); }
    // Rows appended at the end reach the views together, when control returns to the event loop
    // or before anything needs them (a paint, an index asked for by row), instead of one at a time.
    void announce();
    LPARAM param(int row) const { return m_rows[static_cast<std::size_t>(row)].lParam; }
    void setParam(int row, LPARAM lParam) { m_rows[static_cast<std::size_t>(row)].lParam = lParam; }
    int image(int row) const { return m_rows[static_cast<std::size_t>(row)].image; }
    void setImage(int row, int image);
    bool isCallback(int row, int column) const;
    CString text(int row, int column) const;
    void setText(int row, int column, const char* text);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Texts the program set itself; absent for rows whose every cell is a callback.
    struct OwnTexts {
        std::vector<CString> texts;
        std::vector<bool> isSet;
    };
    struct Row {
        LPARAM lParam = 0;
        int image = 0;
        bool callback = false;
        std::unique_ptr<OwnTexts> own;
    };

    TextRequest m_request;
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    int m_announced = 0; // the rows the views know of: the first ones
    bool m_announceQueued = false;
};

} // namespace afx::detail
