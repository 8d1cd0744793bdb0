#include "ResourceFiles.h"

#include <cstdint>

namespace rc {

namespace {

std::uint32_t u16(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

std::int64_t s32(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::int32_t>(u32(b, at));
}

} // namespace

std::string checkBitmap(const std::vector<unsigned char>& b)
{
    const std::uint64_t size = b.size();
    if (size < 18 || b[0] != 'B' || b[1] != 'M')
        return "no BM header";
    const std::uint32_t headerSize = u32(b, 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108
        && headerSize != 124)
        return "unknown header size " + std::to_string(headerSize);
    if (14 + std::uint64_t(headerSize) > size)
        return "header is cut off";
    std::int64_t width, height;
    std::uint32_t planes, bits, compression = 0, colorsUsed = 0;
    if (headerSize == 12) {
        width = u16(b, 18);
        height = u16(b, 20);
        planes = u16(b, 22);
        bits = u16(b, 24);
    } else {
        width = s32(b, 18);
        height = s32(b, 22);
        planes = u16(b, 26);
        bits = u16(b, 28);
        compression = u32(b, 30);
        colorsUsed = u32(b, 46);
    }
    if (width <= 0 || height == 0 || width > 65535 || height > 65535 || height < -65535)
        return "bad size";
    if (planes != 1)
        return "planes must be 1";
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "unsupported colour depth " + std::to_string(bits);
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32)))
        return "compressed bitmaps are not supported";
    std::uint64_t paletteEnd = 14 + std::uint64_t(headerSize);
    if (headerSize == 40 && compression == 3)
        paletteEnd += 12; // the three colour masks
    if (bits <= 8) {
        const std::uint64_t maxColors = 1u << bits;
        if (colorsUsed > maxColors)
            return "more colours than the depth allows";
        paletteEnd += (colorsUsed ? colorsUsed : maxColors) * (headerSize == 12 ? 3 : 4);
    }
    const std::uint64_t offset = u32(b, 10);
    if (offset < paletteEnd || offset > size)
        return "pixel data offset out of place";
    const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
    const std::uint64_t rows = height < 0 ? std::uint64_t(-height) : std::uint64_t(height);
    if (stride * rows > size - offset)
        return "pixel data is cut off";
    return {};
}

std::string checkIcon(const std::vector<unsigned char>& b)
{
    const std::uint64_t size = b.size();
    if (size < 6 || u16(b, 0) != 0 || u16(b, 2) != 1)
        return "no icon header";
    const std::uint32_t count = u16(b, 4);
    if (count == 0)
        return "no images";
    const std::uint64_t directoryEnd = 6 + 16 * std::uint64_t(count);
    if (directoryEnd > size)
        return "image directory is cut off";
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const std::uint64_t length = u32(b, entry + 8);
        const std::uint64_t offset = u32(b, entry + 12);
        if (offset < directoryEnd || offset + length > size)
            return "image " + std::to_string(i + 1) + " lies outside the file";
        static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        bool isPng = length >= 8;
        for (int k = 0; isPng && k < 8; ++k)
            isPng = b[offset + k] == png[k];
        if (!isPng && (length < 40 || u32(b, offset) < 40))
            return "image " + std::to_string(i + 1) + " has no bitmap header";
    }
    return {};
}

} // namespace rc
