#pragma once

// Paints an item view's rows the way the system's controls do: the selection only while the
// control has the focus unless it shows its selection always (then in the inactive colours), and
// (lists) only in the first column; a text on one line, control characters shown as boxes.

#include <QStyledItemDelegate>

namespace afx::detail {

class SelectionDelegate : public QStyledItemDelegate {
public:
    SelectionDelegate(QWidget* view, bool showAlways, bool firstColumnOnly);

    void setShowAlways(bool showAlways) { m_showAlways = showAlways; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QWidget* m_view;
    bool m_showAlways;
    bool m_firstColumnOnly;
};

} // namespace afx::detail
