#include "afx/controls/SelectionDelegate.h"

#include <QPalette>

namespace afx::detail {

SelectionDelegate::SelectionDelegate(QWidget* view, bool showAlways, bool firstColumnOnly)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_showAlways(showAlways)
    , m_firstColumnOnly(firstColumnOnly)
{
}

namespace {

// The selection of a control without the focus is drawn in the palette's inactive selection
// colours. Where the palette gives them the active ones, the button face stands in, as the
// system draws such a selection.
void useInactiveSelection(QPalette& palette)
{
    QColor back = palette.color(QPalette::Inactive, QPalette::Highlight);
    QColor text = palette.color(QPalette::Inactive, QPalette::HighlightedText);
    if (back == palette.color(QPalette::Active, QPalette::Highlight)) {
        back = palette.color(QPalette::Active, QPalette::Button);
        text = palette.color(QPalette::Active, QPalette::ButtonText);
    }
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, back);
        palette.setColor(group, QPalette::HighlightedText, text);
    }
}

// A control character has no line of its own in a row: it shows as a box, as the system's
// controls draw a character their font has no picture for. (Qt has already turned line feeds
// into line separators by now.)
void boxControlCharacters(QString& text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == QChar::LineSeparator || u == QChar::ParagraphSeparator)
            c = QChar(0x25AF);
    }
}

} // namespace

void SelectionDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const bool focused = m_view->hasFocus();
    if ((!focused && !m_showAlways) || (m_firstColumnOnly && index.column() != 0))
        option->state &= ~QStyle::State_Selected;
    if (option->state & QStyle::State_Selected) {
        // The view's own colours: the row around the item may have been given other ones.
        const QPalette& own = m_view->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::Highlight, own.color(group, QPalette::Highlight));
            option->palette.setColor(group, QPalette::HighlightedText, own.color(group, QPalette::HighlightedText));
        }
        if (!focused)
            useInactiveSelection(option->palette);
    }
    if (!focused)
        option->state &= ~QStyle::State_HasFocus;
    boxControlCharacters(option->text);
}

} // namespace afx::detail
