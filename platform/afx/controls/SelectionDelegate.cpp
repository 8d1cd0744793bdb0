#include "afx/controls/SelectionDelegate.h"

namespace afx::detail {

SelectionDelegate::SelectionDelegate(QWidget* view, bool showAlways, bool firstColumnOnly)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_showAlways(showAlways)
    , m_firstColumnOnly(firstColumnOnly)
{
}

void SelectionDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const bool focused = m_view->hasFocus();
    if ((!focused && !m_showAlways) || (m_firstColumnOnly && index.column() != 0))
        option->state &= ~QStyle::State_Selected;
    if (!focused)
        option->state &= ~QStyle::State_HasFocus;
}

} // namespace afx::detail
