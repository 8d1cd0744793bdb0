#include "afx/wnd/BarExtensionIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>

namespace afx::detail {
namespace {

// While the base style makes a deferred image, whatever it asks of the application's style is
// answered at once.
bool s_fetching = false;

bool isBarExtension(QStyle::StandardPixmap which)
{
    return which == QStyle::SP_ToolBarHorizontalExtensionButton || which == QStyle::SP_ToolBarVerticalExtensionButton;
}

// The style's image, asked for the first time something wants to see it.
class DeferredIcon : public QIconEngine {
public:
    DeferredIcon(QStyle* style, QStyle::StandardPixmap which)
        : m_style(style)
        , m_which(which)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Not fetched for this: a bar asks it while it is laid out.
    bool isNull() override { return m_fetched && m_icon.isNull(); }
    QIconEngine* clone() const override { return new DeferredIcon(*this); }

private:
    const QIcon& icon()
    {
        if (!m_fetched && m_style) {
            m_fetched = true;
            s_fetching = true;
            m_icon = m_style->standardIcon(m_which);
            s_fetching = false;
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    bool m_fetched = false;
    QIcon m_icon;
};

class DeferringStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        if (isBarExtension(which) && !s_fetching && baseStyle())
            return QIcon(new DeferredIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

QStyle* NewBarExtensionDeferringStyle(QStyle* base)
{
    return new DeferringStyle(base);
}

void DeferBarExtensionIcons()
{
    if (!qApp || dynamic_cast<DeferringStyle*>(QApplication::style()))
        return;
    // The style the command line or the environment chose stays the base of every answer.
    QApplication::setStyle(NewBarExtensionDeferringStyle(QApplication::style()));
}

} // namespace afx::detail
