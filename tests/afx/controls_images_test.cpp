// The resources' bitmaps and icons read without the toolkit's image plugins, held against the
// toolkit's own readers; and the bars' extension images, fetched only when drawn.

#include "afx/wnd/BarExtensionIcons.h"
#include "afx/wnd/DibImage.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low byte first and drops whatever lies above bit 15, so 0x0102 becomes 02 01.
void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// The low half goes first, which keeps the whole value little-endian as both file formats need it.
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Rows are padded to a multiple of four bytes. Thirteen pixels at 1 bit give (13 + 31) / 32 * 4 =
// 4 bytes, and five pixels at 24 bits give (120 + 31) / 32 * 4 = 16.
std::size_t strideOf(int width, int bits)
{
    return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// An info header, `colours` palette entries and random pixels (palette indexes below `colours`),
// then, for an icon, a random AND mask. `storedHeight` is the header's own, sign and all.
Bytes randomDib(int width, int storedHeight, int bits, std::uint32_t colours, bool mask, bool alpha, unsigned seed)
{
    std::mt19937 random(seed);
    // A negative height marks rows stored from the top down, so only its size counts here. An
    // icon's header counts the colour rows and the mask rows together, so a stored 32 means 16
    // rows of pixels.
    const int rows = (storedHeight < 0 ? -storedHeight : storedHeight) / (mask ? 2 : 1);
    Bytes b;
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    put32(b, static_cast<std::uint32_t>(storedHeight));
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(bits));
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    // A zero count stands for the full palette of the depth. Sixteen colours at 4 bits are
    // therefore written as 0, while five colours are written as 5 and make the reader take a short
    // palette.
    put32(b, bits <= 8 && colours == (1u << bits) ? 0 : colours);
    put32(b, 0);
    for (std::uint32_t i = 0; i < colours; ++i) {
        for (int c = 0; c < 3; ++c)
            b.push_back(static_cast<unsigned char>(random()));
        // Each palette entry is blue, green, red and a reserved byte, which stays zero.
        b.push_back(0);
    }
    const std::size_t stride = strideOf(width, bits);
    for (int y = 0; y < rows; ++y) {
        // The row starts out zeroed because the narrow pixels are ORed into it; the padding at its
        // end stays zero.
        Bytes row(stride, 0);
        for (int x = 0; x < width; ++x) {
            if (bits <= 8) {
                // The remainder keeps the index inside the palette, so a short palette never meets
                // a pixel that points past it.
                const unsigned index = static_cast<unsigned>(random()) % colours;
                const int at = x * bits;
                // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 is
                // shifted by 4 and x = 1 by 8 - 4 - 4 = 0.
                row[static_cast<std::size_t>(at / 8)] |= static_cast<unsigned char>(index << (8 - bits - at % 8));
            } else {
                for (int c = 0; c < bits / 8; ++c)
                    row[static_cast<std::size_t>(x * bits / 8 + c)] = static_cast<unsigned char>(random());
                // Without alpha the fourth byte is zero in every pixel, as in files that leave it
                // unused.
                if (bits == 32 && !alpha)
                    row[static_cast<std::size_t>(x * 4 + 3)] = 0;
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    if (mask) {
        // The mask follows the colour rows at one bit a pixel with the same padding rule. An icon
        // 16 pixels wide has 4 bytes a row, 64 in all, and the two bytes of padding in each row
        // are random too.
        for (std::size_t i = 0; i < strideOf(width, 1) * static_cast<std::size_t>(rows); ++i)
            b.push_back(static_cast<unsigned char>(random()));
    }
    return b;
}

// Puts the 14-byte file header before the DIB. The offset of the pixels is counted from the start
// of the file, 14 + 40 + 64 = 118 for sixteen colours, so `colours` must be the number the DIB was
// made with.
Bytes bitmapFile(const Bytes& dib, std::uint32_t colours)
{
    Bytes b{'B', 'M'};
    put32(b, static_cast<std::uint32_t>(14 + dib.size()));
    put32(b, 0);
    put32(b, 14 + 40 + colours * 4);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// Builds a directory of one image: six bytes of header and one 16-byte entry, so the image begins
// at offset 22. The side is stored in a single byte and must stay below 256.
Bytes iconFile(const Bytes& dib, int side, int bits)
{
    Bytes b;
    put16(b, 0);
    put16(b, 1);
    put16(b, 1);
    b.push_back(static_cast<unsigned char>(side));
    b.push_back(static_cast<unsigned char>(side));
    b.push_back(0);
    b.push_back(0);
    put16(b, 1);
    put16(b, static_cast<std::uint32_t>(bits));
    put32(b, static_cast<std::uint32_t>(dib.size()));
    put32(b, 22);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// The format is named so that the toolkit uses that one reader. A failed load leaves the image
// null, which expectSamePicture reports.
QImage toolkitImage(const Bytes& file, const char* format)
{
    QImage image;
    image.loadFromData(file.data(), static_cast<int>(file.size()), format);
    return image;
}

// The same picture: the same size, the same opacity everywhere and the same colour wherever a
// pixel shows.
void expectSamePicture(const QImage& ours, const QImage& toolkit)
{
    // A failed assertion leaves only this function, and the calling test goes on with its next
    // case.
    ASSERT_FALSE(ours.isNull());
    ASSERT_FALSE(toolkit.isNull());
    ASSERT_EQ(ours.size(), toolkit.size());
    // The readers may choose different pixel formats, so both pictures are brought to one format
    // before their values are compared.
    const QImage a = ours.convertToFormat(QImage::Format_ARGB32);
    const QImage b = toolkit.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The colour beneath a fully transparent pixel is never seen, so a difference there
            // does not count.
            if (qAlpha(p) != qAlpha(q) || (qAlpha(p) != 0 && (p & 0xFFFFFF) != (q & 0xFFFFFF)))
                ++differing;
        }
    }
    // One count is reported for the picture instead of a failure for every pixel.
    EXPECT_EQ(differing, 0);
}

Bytes resourceFile(const char* name)
{
    // A file that can't be opened gives an empty result, which the caller asserts against so that
    // a missing resource is not taken for a reader's fault.
    QFile file(QString::fromUtf8(PELLOMARCH_RES_DIR "/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return Bytes(all.begin(), all.end());
}

TEST(DibImage, ReadsTheProgramsToolbarAndIconAsTheToolkitDoes)
{
    const Bytes toolbar = resourceFile("Toolbar.bmp");
    ASSERT_FALSE(toolbar.empty());
    expectSamePicture(afx::detail::BitmapFileImage(toolbar.data(), toolbar.size()), toolkitImage(toolbar, "BMP"));
    for (const char* name : {"Pellomarch.ico", "PellomarchDoc.ico"}) {
        SCOPED_TRACE(name);
        const Bytes icon = resourceFile(name);
        ASSERT_FALSE(icon.empty());
        const QImage ours = afx::detail::IconFileImage(icon.data(), icon.size());
        expectSamePicture(ours, toolkitImage(icon, "ICO"));
        EXPECT_TRUE(ours.hasAlphaChannel());
    }
}

// A negative storedHeight asks for rows from the top down, and zero colours for a form without a
// palette.
struct BitmapCase {
    int width, storedHeight, bits;
    std::uint32_t colours;
};

TEST(DibImage, ReadsEveryPlainBitmapFormAsTheToolkitDoes)
{
    // The cases pair full palettes with short ones and both row orders. The odd widths leave
    // padding at the end of a row and, below 8 bits, a last byte that is only partly used.
    const BitmapCase cases[] = {
        {13, 7, 1, 2},   {13, -7, 1, 2},  {9, 5, 4, 16},  {9, 5, 4, 5},   {7, -3, 8, 256},
        {7, 3, 8, 11},   {5, 4, 24, 0},   {5, -4, 24, 0}, {6, 3, 32, 0},
    };
    unsigned seed = 1;
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + "x" + std::to_string(c.storedHeight)
                     + ", " + std::to_string(c.colours) + " colours");
        // Each case has its own fixed seed, so a failure comes back with the same pixels on the
        // next run.
        const Bytes file = bitmapFile(randomDib(c.width, c.storedHeight, c.bits, c.colours, false, false, seed++),
                                      c.colours);
        expectSamePicture(afx::detail::BitmapFileImage(file.data(), file.size()), toolkitImage(file, "BMP"));
    }
}

struct IconCase {
    int side, bits;
    std::uint32_t colours;
};

TEST(DibImage, ReadsEveryPalettedIconFormAsTheToolkitDoes)
{
    const IconCase cases[] = {{16, 1, 2}, {32, 4, 16}, {16, 4, 6}, {16, 8, 256}, {48, 8, 40}};
    unsigned seed = 100;
    for (const IconCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.colours) + " colours");
        // The header's height is twice the side because the mask rows are counted in it.
        const Bytes file = iconFile(randomDib(c.side, 2 * c.side, c.bits, c.colours, true, false, seed++), c.side, c.bits);
        expectSamePicture(afx::detail::IconFileImage(file.data(), file.size()), toolkitImage(file, "ICO"));
    }
}

// What is not read here is left to the toolkit's reader: a null image, never a guess.
TEST(DibImage, LeavesOtherFormsAndDamagedFilesToTheToolkit)
{
    const Bytes bitmap = bitmapFile(randomDib(9, 5, 4, 16, false, false, 7), 16);
    ASSERT_FALSE(afx::detail::BitmapFileImage(bitmap.data(), bitmap.size()).isNull());
    // The last row ends exactly at the end of the file, so one byte less already cuts it.
    EXPECT_TRUE(afx::detail::BitmapFileImage(bitmap.data(), bitmap.size() - 1).isNull());
    // Twenty bytes end inside the info header, before its height can be read.
    EXPECT_TRUE(afx::detail::BitmapFileImage(bitmap.data(), 20).isNull());
    EXPECT_TRUE(afx::detail::BitmapFileImage(nullptr, 0).isNull());
    Bytes compressed = bitmap;
    // The info header starts at 14 and its compression field lies 16 bytes further on.
    compressed[14 + 16] = 2; // run-length encoded
    EXPECT_TRUE(afx::detail::BitmapFileImage(compressed.data(), compressed.size()).isNull());
    Bytes wide = bitmap;
    wide[14 + 4] = 0;
    wide[14 + 5] = 0;
    wide[14 + 6] = 1; // 65,536 pixels wide, beyond the data
    EXPECT_TRUE(afx::detail::BitmapFileImage(wide.data(), wide.size()).isNull());

    const Bytes icon = iconFile(randomDib(16, 32, 4, 16, true, false, 8), 16, 4);
    ASSERT_FALSE(afx::detail::IconFileImage(icon.data(), icon.size()).isNull());
    EXPECT_TRUE(afx::detail::IconFileImage(icon.data(), icon.size() - 1).isNull());
    EXPECT_TRUE(afx::detail::IconFileImage(bitmap.data(), bitmap.size()).isNull());
    Bytes png = icon;
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Offset 22 is where the directory entry points, so the signature replaces the start of the
    // info header while the directory stays valid.
    std::copy(std::begin(signature), std::end(signature), png.begin() + 22);
    EXPECT_TRUE(afx::detail::IconFileImage(png.data(), png.size()).isNull());
    // Icons with colours of their own weigh their alpha and mask as the toolkit's reader does.
    for (const bool alpha : {false, true}) {
        const Bytes deep = iconFile(randomDib(16, 32, 32, 0, true, alpha, 9), 16, 32);
        EXPECT_TRUE(afx::detail::IconFileImage(deep.data(), deep.size()).isNull());
    }
    const Bytes rgb = iconFile(randomDib(16, 32, 24, 0, true, false, 10), 16, 24);
    EXPECT_TRUE(afx::detail::IconFileImage(rgb.data(), rgb.size()).isNull());
}

// Counts what is asked of the style beneath.
class CountingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Mutable because standardIcon is const and still has to count.
    mutable int extensionImages = 0;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            ++extensionImages;
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

TEST(BarExtensionIcons, BarsFetchTheirExtensionImageWhenItIsFirstDrawnAndItIsTheStylesOwn)
{
    // The name is kept, not the pointer, since setStyle deletes the style that was set before.
    const QString before = QApplication::style()->name();
    auto* counting = new CountingStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QStyle* style = afx::detail::NewBarExtensionDeferringStyle(counting);
    QApplication::setStyle(style);
    {
        // The inner scope destroys the window and its bars before their style is replaced.
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&File"));
        window.addToolBar(QStringLiteral("Bar"))->addAction(QStringLiteral("Add"));
        window.show();
        // Building and showing both bars must not have asked for an extension image yet.
        EXPECT_EQ(counting->extensionImages, 0);

        // Turning the icon into a pixmap is what draws it, and that brings the single request to
        // the style beneath.
        const QImage deferred = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage();
        EXPECT_EQ(counting->extensionImages, 1);
        // The qualified call goes past the counting override to the plain style's image.
        const QImage own = counting->QProxyStyle::standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage();
        EXPECT_FALSE(own.isNull());
        EXPECT_EQ(deferred, own);
        // Every other image is the style's at once.
        EXPECT_EQ(style->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage(),
                  static_cast<QStyle*>(counting)->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage());
    }
    QApplication::setStyle(QStyleFactory::create(before));
}

} // namespace
