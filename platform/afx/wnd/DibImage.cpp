#include "afx/wnd/DibImage.h"

#include <cstdint>

namespace afx::detail {
namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;
constexpr std::size_t kIconDirectory = 6;
constexpr std::size_t kIconEntry = 16;
// Resources hold small images; anything larger is left to the toolkit.
constexpr std::int32_t kMaxSide = 4096;

std::uint32_t u16(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t u32(const unsigned char* p)
{
    return u16(p) | u16(p + 2) << 16;
}

struct Dib {
    int width = 0;
    int height = 0; // rows of the colour image
    bool topDown = false;
    int bits = 0;
    const unsigned char* palette = nullptr;
    std::uint32_t colours = 0;
    std::size_t pixelsAt = 0; // just past the header and the palette
};

std::size_t strideOf(int width, int bits)
{
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

// The header and palette at `dib`. An icon's height counts its mask's rows too (rowsPerLine 2).
bool readHeader(const unsigned char* dib, std::size_t size, int rowsPerLine, Dib& out)
{
    if (size < kInfoHeader)
        return false;
    const std::uint32_t headerSize = u32(dib);
    const auto width = static_cast<std::int32_t>(u32(dib + 4));
    const auto height = static_cast<std::int32_t>(u32(dib + 8));
    const std::uint32_t planes = u16(dib + 12);
    const std::uint32_t bits = u16(dib + 14);
    const std::uint32_t compression = u32(dib + 16);
    const std::uint32_t used = u32(dib + 32);
    if (headerSize < kInfoHeader || headerSize > size || planes != 1 || compression != 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide * rowsPerLine)
        return false;
    const std::int32_t rows = height < 0 ? -height : height;
    if (rows % rowsPerLine != 0)
        return false;
    out.width = width;
    out.height = rows / rowsPerLine;
    out.topDown = height < 0;
    out.bits = static_cast<int>(bits);
    out.colours = bits <= 8 ? (used ? used : 1u << bits) : used;
    if (out.colours > 256 || (bits <= 8 && out.colours > 1u << bits))
        return false;
    out.palette = dib + headerSize;
    out.pixelsAt = headerSize + static_cast<std::size_t>(out.colours) * 4;
    return out.pixelsAt <= size;
}

// A palette index beyond the palette shows black, as the system draws it.
QRgb colourAt(const Dib& dib, unsigned index)
{
    if (index >= dib.colours)
        return qRgb(0, 0, 0);
    const unsigned char* quad = dib.palette + static_cast<std::size_t>(index) * 4;
    return qRgb(quad[2], quad[1], quad[0]);
}

QRgb pixelAt(const Dib& dib, const unsigned char* row, int x)
{
    switch (dib.bits) {
    case 1: return colourAt(dib, (row[x >> 3] >> (7 - (x & 7))) & 1u);
    case 4: return colourAt(dib, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu);
    case 8: return colourAt(dib, row[x]);
    case 24: {
        const unsigned char* p = row + 3 * static_cast<std::size_t>(x);
        return qRgb(p[2], p[1], p[0]);
    }
    default: {
        const unsigned char* p = row + 4 * static_cast<std::size_t>(x);
        return qRgba(p[2], p[1], p[0], p[3]);
    }
    }
}

// The colour image, its rows stored bottom-up unless the header said otherwise; `pixels` holds
// at least a stride times the height.
QImage colourImage(const Dib& dib, const unsigned char* pixels, QImage::Format format)
{
    QImage image(dib.width, dib.height, format);
    if (image.isNull())
        return {};
    const std::size_t stride = strideOf(dib.width, dib.bits);
    const QRgb opaque = format == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    for (int y = 0; y < dib.height; ++y) {
        const unsigned char* row = pixels + stride * static_cast<std::size_t>(dib.topDown ? y : dib.height - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < dib.width; ++x)
            line[x] = pixelAt(dib, row, x) | opaque;
    }
    return image;
}

// A set bit of the AND mask is a transparent pixel, a clear one an opaque pixel.
void applyMask(QImage& image, const unsigned char* mask)
{
    const std::size_t stride = strideOf(image.width(), 1);
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char* row = mask + stride * static_cast<std::size_t>(image.height() - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1u) ? 0u : line[x] | 0xFF000000u;
    }
}

} // namespace

QImage BitmapFileImage(const unsigned char* data, std::size_t size)
{
    if (!data || size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M')
        return {};
    Dib dib;
    if (!readHeader(data + kFileHeader, size - kFileHeader, 1, dib))
        return {};
    const std::size_t pixelsAt = u32(data + 10);
    const std::size_t bytes = strideOf(dib.width, dib.bits) * static_cast<std::size_t>(dib.height);
    if (pixelsAt < kFileHeader + dib.pixelsAt || pixelsAt > size || size - pixelsAt < bytes)
        return {};
    return colourImage(dib, data + pixelsAt, QImage::Format_RGB32);
}

QImage IconFileImage(const unsigned char* data, std::size_t size)
{
    if (!data || size < kIconDirectory + kIconEntry || u16(data) != 0 || u16(data + 2) != 1 || u16(data + 4) == 0)
        return {};
    const unsigned char* entry = data + kIconDirectory;
    const std::size_t bytes = u32(entry + 8);
    const std::size_t offset = u32(entry + 12);
    if (offset > size || bytes > size - offset)
        return {};
    const unsigned char* image = data + offset;
    Dib dib;
    // Deeper icons carry their own alpha, which the toolkit's reader weighs in its own way.
    if (!readHeader(image, bytes, 2, dib) || dib.topDown || dib.bits > 8)
        return {};
    const std::size_t colourBytes = strideOf(dib.width, dib.bits) * static_cast<std::size_t>(dib.height);
    const std::size_t maskBytes = strideOf(dib.width, 1) * static_cast<std::size_t>(dib.height);
    if (bytes - dib.pixelsAt < colourBytes + maskBytes)
        return {};
    QImage icon = colourImage(dib, image + dib.pixelsAt, QImage::Format_ARGB32);
    if (!icon.isNull())
        applyMask(icon, image + dib.pixelsAt + colourBytes);
    return icon;
}

} // namespace afx::detail
