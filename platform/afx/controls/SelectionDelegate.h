#pragma once

// Paints an item view's selection the way the system's controls do: only while the control has
// the focus unless it shows its selection always, and (lists) only in the first column.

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
