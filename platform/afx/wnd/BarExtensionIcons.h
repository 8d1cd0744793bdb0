#pragma once

// The extension buttons of menu bars and toolbars show only when a bar is too short for its
// items, yet the style makes their images as each bar is made, and reading those images loads
// every image format plugin of the toolkit. The application's style is wrapped so that these two
// images are fetched from the style when first drawn; everything else is the style's own.

class QStyle;

namespace afx::detail {

// Once QApplication exists, before the first bar is made.
void DeferBarExtensionIcons();

// The wrapper itself, around `base`, which it takes.
QStyle* NewBarExtensionDeferringStyle(QStyle* base);

} // namespace afx::detail
