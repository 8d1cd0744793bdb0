#pragma once

// Dialog units: a quarter of the dialog font's average character width across, an eighth of its
// height down, with the base units measured as the system measures them.

#include <QFont>
#include <QRect>

class QPaintDevice;

namespace afx::detail {

struct DialogBaseUnits {
    int cx; // average character width, pixels
    int cy; // character height, pixels
};

// (a * b) / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c);

// The template's font (a name the host may not have, such as "MS Sans Serif") as an available
// sans-serif face of the same point size at the given resolution.
QFont DialogFont(const char* name, unsigned pointSize, int dpi);

DialogBaseUnits BaseUnitsOf(const QFont& font, QPaintDevice* device = nullptr);

QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits units);

} // namespace afx::detail
