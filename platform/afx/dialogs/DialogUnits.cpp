#include "afx/dialogs/DialogUnits.h"

#include <QFontMetrics>

namespace afx::detail {

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    const long long product = static_cast<long long>(a) * b;
    const long long divisor = c < 0 ? -static_cast<long long>(c) : c;
    const long long n = c < 0 ? -product : product;
    const long long q = n >= 0 ? (n + divisor / 2) / divisor : -((-n + divisor / 2) / divisor);
    return static_cast<int>(q);
}

QFont DialogFont(const char* name, unsigned pointSize, int dpi)
{
    QFont font(QString::fromUtf8(name ? name : ""));
    font.setStyleHint(QFont::SansSerif);
    // The system sizes a font by its character height in pixels, rounded.
    font.setPixelSize(std::max(1, MulDiv(static_cast<int>(pointSize), dpi, 72)));
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font, QPaintDevice* device)
{
    const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits units)
{
    const int left = MulDiv(dialogUnits.x(), units.cx, 4);
    const int top = MulDiv(dialogUnits.y(), units.cy, 8);
    const int width = MulDiv(dialogUnits.width(), units.cx, 4);
    const int height = MulDiv(dialogUnits.height(), units.cy, 8);
    return QRect(left, top, width, height);
}

} // namespace afx::detail
