/*
 * Renders each named symbol with ThemeSymbols::paint into transparent images at device pixel
 * ratios 1 and 2. Coverage then measures the ink: pixels with any alpha, fully opaque pixels,
 * opaque pixels off the requested colour, and ink outside a glyph-sized box centred in the image.
 * The tests check colour fidelity and bounds, sharper vector output at ratio 2, thicker strokes at
 * heavier weights, preserved alpha, nothing drawn for unknown names or zero size, and icons
 * carrying both ratios.
 */
#include "Utils/ThemeSymbols.h"

#include <QIcon>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Every symbol the windows ask for by name.
const char* const kSymbols[] = { "text.alignleft", "text.viewfinder", "doc.text", "play.rectangle",
    "photo", "photo.artframe", "ellipsis", "checkmark.shield", "gearshape", "character.bubble",
    "checkmark.circle", "exclamationmark.triangle", "checkmark", "doc.on.doc", "magnifyingglass",
    "xmark.circle.fill", "trash", "sun.max", "moon", "rectangle.dashed", "eye.slash",
    "arrowshape.turn.up.right", "arrow.up.left.and.arrow.down.right", "chevron.up", "chevron.down",
    "power", "sidebar.leading", "doc.on.clipboard", "puzzlepiece.extension", "shippingbox",
    "cube.transparent", "text.book.closed" };

// The symbol drawn centred in a transparent square of `side` logical pixels at a device pixel
// ratio.
QImage drawn(const QString& name, int side, qreal size, const QColor& colour, qreal ratio = 1,
    QFont::Weight weight = QFont::Medium)
{
    // The buffer is side × ratio physical pixels. Setting the ratio makes the painter work in
    // logical units, so `side` and `size` mean the same at both ratios.
    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ThemeSymbols::paint(painter, name, QRectF(0, 0, side, side), size, colour, weight);
    painter.end();
    return image;
}

struct Coverage
{
    int covered = 0; // pixels with any ink
    int solid = 0; // fully covered pixels
    int solidInOtherColours = 0;
    int outsideBox = 0; // ink outside the centred square of the glyph size
};

Coverage coverage(const QImage& image, const QColor& colour, qreal size)
{
    Coverage c;
    const qreal ratio = image.devicePixelRatio();
    // The box is in physical pixels. For side 40, size 24 and ratio 2, the image is 80 wide and
    // the box starts at (80 − 48) / 2 = 16 with side 48.
    const QRectF box((image.width() - size * ratio) / 2, (image.height() - size * ratio) / 2,
        size * ratio, size * ratio);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            ++c.covered;
            // Pixel centres are tested against the box grown by one pixel, which allows for
            // antialiasing at its edge.
            if (!box.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5)))
                ++c.outsideBox;
            if (pixel.alpha() == 255) {
                ++c.solid;
                // Where two antialiased edges meet, blending rounds a unit or two either way.
                const int off = std::max({ std::abs(pixel.red() - colour.red()),
                    std::abs(pixel.green() - colour.green()),
                    std::abs(pixel.blue() - colour.blue()) });
                if (off > 3)
                    ++c.solidInOtherColours;
            }
        }
    }
    return c;
}

} // namespace

TEST(ThemeSymbolsTest, EverySymbolDrawsInTheAskedColourInsideItsSizeAtBothRatios)
{
    const QColor colours[] = { QColor(20, 200, 90), QColor(240, 236, 228) };
    for (const char* symbol : kSymbols) {
        const QString name = QString::fromLatin1(symbol);
        SCOPED_TRACE(symbol);
        EXPECT_TRUE(ThemeSymbols::has(name));
        for (const QColor& colour : colours) {
            // A 24-pixel glyph in a 40-pixel square, drawn at both ratios.
            const Coverage one = coverage(drawn(name, 40, 24, colour, 1), colour, 24);
            const Coverage two = coverage(drawn(name, 40, 24, colour, 2), colour, 24);
            EXPECT_GT(one.solid, 0);
            EXPECT_EQ(one.solidInOtherColours, 0);
            EXPECT_EQ(two.solidInOtherColours, 0);
            EXPECT_EQ(one.outsideBox, 0);
            EXPECT_EQ(two.outsideBox, 0);
            // Drawn as vectors at twice the pixels, not a scaled-up picture: nearly four times
            // the ink, and a larger share of it solid (edges are a thinner fringe).
            EXPECT_GT(two.covered, one.covered * 2.5);
            EXPECT_GT(double(two.solid) / two.covered, double(one.solid) / one.covered);
        }
    }
}

TEST(ThemeSymbolsTest, StrokesThickenWithTheWeightAndTheColourKeepsItsOpacity)
{
    const QString name = QStringLiteral("magnifyingglass");
    const QColor colour(30, 30, 30);
    const int regular = coverage(drawn(name, 40, 32, colour, 1, QFont::Normal), colour, 32).covered;
    const int bold = coverage(drawn(name, 40, 32, colour, 1, QFont::Bold), colour, 32).covered;
    // The bold stroke must lay down at least 20 % more ink than the regular one.
    EXPECT_GT(bold, regular * 1.2);

    // A single stroke, so no two parts overlap and add up their opacity.
    QColor halfOpaque = colour;
    halfOpaque.setAlpha(128);
    const QImage faint = drawn(QStringLiteral("chevron.up"), 40, 32, halfOpaque);
    int strongest = 0;
    for (int y = 0; y < faint.height(); ++y)
        for (int x = 0; x < faint.width(); ++x)
            strongest = std::max(strongest, faint.pixelColor(x, y).alpha());
    // The requested alpha is 128; the most opaque pixel must land within 120 to 130.
    EXPECT_GE(strongest, 120);
    EXPECT_LE(strongest, 130);
}

TEST(ThemeSymbolsTest, UnknownNamesAndEmptySizesDrawNothing)
{
    const QColor colour(200, 0, 0);
    EXPECT_FALSE(ThemeSymbols::has(QStringLiteral("no.such.symbol")));
    EXPECT_FALSE(ThemeSymbols::has(QString()));
    EXPECT_EQ(
        coverage(drawn(QStringLiteral("no.such.symbol"), 40, 24, colour), colour, 24).covered, 0);
    // A zero size with a known name must draw nothing.
    EXPECT_EQ(coverage(drawn(QStringLiteral("gearshape"), 40, 0, colour), colour, 0).covered, 0);
}

TEST(ThemeSymbolsTest, AnIconCarriesTheSymbolForBothRatios)
{
    const QIcon icon = ThemeSymbols::icon(QStringLiteral("trash"), 16, Qt::white);
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    // A 16-pixel icon must offer 16 × 16 for ratio 1 and 32 × 32 for ratio 2.
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}
