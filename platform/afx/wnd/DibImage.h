#pragma once

// The resources' bitmaps and icons read straight from their device-independent bitmaps. The
// toolkit's readers would load its image format plugins for them, a cost at every start that the
// few plain forms a resource script holds do not need. A form not read here gives a null image,
// and the caller falls back to the toolkit's reader.

#include <QImage>

#include <cstddef>

namespace afx::detail {

// A bitmap file (the file header and an uncompressed bitmap of 1, 4, 8, 24 or 32 bits a pixel).
QImage BitmapFileImage(const unsigned char* data, std::size_t size);

// The first image of an icon file, of 1, 4 or 8 bits a pixel, its AND mask as transparency.
QImage IconFileImage(const unsigned char* data, std::size_t size);

} // namespace afx::detail
