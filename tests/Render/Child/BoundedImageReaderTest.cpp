#include "Render/Child/BoundedImageReader.h"

#include "Support/Deflate.h"
#include "Support/HostilePictures.h"
#include "Support/PeakMemory.h"
#include "Support/PngFixtures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace hostilepictures;
using namespace pngfixtures;
using Reason = ImageDecodeError::Reason;

namespace {

// Qt's own decode of the same bytes, for comparing pixels.
QImage qtDecode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read();
}

// The largest difference of one colour channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            worst = std::max({ worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    }
    return worst;
}

QImage withTransparency(int width, int height)
{
    QImage image = bands(width, height).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < width; ++x)
        image.setPixel(x, 0, qRgba(10, 20, 30, x % 256));
    return image;
}

// An interlaced (Adam7) 8-bit RGBA PNG of image, made by hand: Qt writes none. Each of the seven
// passes is its own small picture of every so many pixels, one filter byte before each row.
QByteArray interlacedPng(const QImage& image)
{
    struct Pass
    {
        int x, y, dx, dy;
    };
    static constexpr Pass passes[] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 },
        { 2, 0, 4, 4 }, { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    QByteArray raw;
    for (const Pass& pass : passes) {
        if (pass.x >= image.width())
            continue; // a pass with no column has no rows either
        for (int y = pass.y; y < image.height(); y += pass.dy) {
            raw.append('\0');
            for (int x = pass.x; x < image.width(); x += pass.dx) {
                const QRgb pixel = image.pixel(x, y);
                raw.append(char(qRed(pixel))).append(char(qGreen(pixel)));
                raw.append(char(qBlue(pixel))).append(char(qAlpha(pixel)));
            }
        }
    }
    QByteArray header = bigEndian(quint32(image.width())) + bigEndian(quint32(image.height()));
    header += QByteArray::fromHex("0806000001"); // 8 bits, RGBA, deflate, no filter, Adam7
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflated(raw))
        + chunk("IEND", {});
}

} // namespace

// Every kind of PNG libpng is asked to expand comes out with the pixels Qt's own decoder gives.
TEST(BoundedImageReaderTest, DecodesEveryPngLayoutAsQtDoes)
{
    struct Case
    {
        const char* name;
        QImage image;
    };
    QImage palette = bands(40, 30).convertToFormat(QImage::Format_Indexed8);
    palette.setColor(0, qRgba(255, 255, 255, 0)); // a transparent palette entry (tRNS)
    const Case cases[] = {
        { "RGBA", withTransparency(64, 48) },
        { "RGB", bands(64, 48) },
        { "grey", bands(33, 17).convertToFormat(QImage::Format_Grayscale8) },
        { "16-bit grey", bands(33, 17).convertToFormat(QImage::Format_Grayscale16) },
        { "16-bit RGBA", withTransparency(20, 10).convertToFormat(QImage::Format_RGBA64) },
        { "palette with transparency", palette },
        { "one bit", bands(19, 7).convertToFormat(QImage::Format_Mono) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = encoded(c.image, "png");
        const auto decoded = BoundedImageReader::decode(png);
        ASSERT_TRUE(decoded.ok());
        const QImage expected = qtDecode(png);
        ASSERT_EQ(decoded.value().size(), expected.size());
        EXPECT_LE(largestDifference(decoded.value(), expected), 1);
        EXPECT_EQ(decoded.value().hasAlphaChannel(), expected.hasAlphaChannel());
    }
}

// The other formats (Qt's plugins, libheif for HEIC) decode, each with its declared size checked
// against the pixel limit before it is decoded.
TEST(BoundedImageReaderTest, EveryFormatDecodesAndIsRefusedOverThePixelLimit)
{
    const QImage image = bands(120, 90);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int tolerance;
    };
    const QByteArray heic = heicOf(image);
    ASSERT_FALSE(heic.isEmpty()) << "heif-enc (libheif-examples) made no HEIC";
    const Case cases[] = {
        { "png", encoded(image, "png"), 0 },
        { "jpeg", encoded(image, "jpeg"), 64 },
        { "bmp", encoded(image, "bmp"), 0 },
        { "webp", encoded(image, "webp"), 64 },
        { "tiff", encoded(image, "tiff"), 0 },
        { "heic", heic, 64 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty()) << "no encoder";
        const auto decoded = BoundedImageReader::decode(c.bytes);
        ASSERT_TRUE(decoded.ok());
        ASSERT_EQ(decoded.value().size(), image.size());
        EXPECT_LE(largestDifference(decoded.value(), image), c.tolerance);

        BoundedImageReader::Options small;
        small.maxPixels = 120 * 90 - 1;
        const auto refused = BoundedImageReader::decode(c.bytes, small);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), (ImageDecodeError { Reason::tooLarge, image.size() }));
    }
}

// Fitting within a box and covering it both keep the aspect ratio and never enlarge.
TEST(BoundedImageReaderTest, ScalesDownToFitOrCoverAndNeverUp)
{
    struct Case
    {
        const char* format;
        QSize box;
        Qt::AspectRatioMode mode;
        QSize expected;
    };
    const Case cases[] = {
        { "png", QSize(100, 100), Qt::KeepAspectRatio, QSize(100, 50) },
        { "png", QSize(100, 100), Qt::KeepAspectRatioByExpanding, QSize(200, 100) },
        { "jpeg", QSize(100, 100), Qt::KeepAspectRatio, QSize(100, 50) },
        { "jpeg", QSize(46, 34), Qt::KeepAspectRatioByExpanding, QSize(68, 34) },
        { "png", QSize(1000, 1000), Qt::KeepAspectRatio, QSize(400, 200) },
        { "png", QSize(500, 100), Qt::KeepAspectRatioByExpanding, QSize(400, 200) },
    };
    const QImage image = bands(400, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.box.width() << "x" << c.box.height()
                                        << " mode " << int(c.mode));
        BoundedImageReader::Options options;
        options.scaledTo = c.box;
        options.scaleMode = c.mode;
        const auto decoded = BoundedImageReader::decode(encoded(image, c.format), options);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded.value().size(), c.expected);
    }
}

// Each hostile PNG is refused or decoded as its table says, and none of them costs more than a
// few megabytes at the peak, whatever it declares.
TEST(BoundedImageReaderTest, HostilePngsAreRefusedWithoutTheirAllocations)
{
    constexpr qint64 kMostKiB = 16 * 1024;
    for (const HostilePng& c : hostilePngs(VELLISENT_TEST_SOURCE_DIR "/Utils/fixtures")) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        ASSERT_TRUE(peakmemory::reset());
        const qint64 before = peakmemory::residentKiB();
        const auto decoded = BoundedImageReader::decode(c.bytes);
        const qint64 grown = peakmemory::peakKiB() - before;
        EXPECT_LT(grown, kMostKiB) << "the decode peaked at " << grown << " KiB more";
        if (c.decodes) {
            ASSERT_TRUE(decoded.ok());
            EXPECT_EQ(decoded.value().size(), c.declared);
        } else {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error().reason,
                c.metadata       ? Reason::metadataTooLarge
                    : c.tooLarge ? Reason::tooLarge
                                 : Reason::unreadable);
            if (c.tooLarge) {
                EXPECT_EQ(decoded.error().declaredSize, c.declared);
            }
        }
    }
}

// A HEIC's declared size is checked before libheif decodes a pixel; more input than the format
// cap is never decoded; a missing or foreign file is unreadable.
TEST(BoundedImageReaderTest, RefusesOversizedContainersAndInputs)
{
    const QByteArray heic = heicOf(bands(64, 48));
    ASSERT_FALSE(heic.isEmpty());
    const QByteArray giantHeic = withDeclaredHeifSize(heic, 30000, 30000);
    ASSERT_FALSE(giantHeic.isEmpty());

    QByteArray overCap = pngStart(8, 8);
    overCap += QByteArray(BoundedImageReader::kMaxInputBytes, '\0');

    QTemporaryDir folder;
    const QString heicFile = folder.filePath("photo.heic");
    {
        QFile file(heicFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(heic);
    }
    const QString textFile = folder.filePath("notes.png");
    {
        QFile file(textFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }

    struct Case
    {
        const char* name;
        Result<QImage, ImageDecodeError> result;
        std::optional<ImageDecodeError> error;
        QSize size;
    };
    const Case cases[] = {
        { "a HEIC declaring 30000x30000", BoundedImageReader::decode(giantHeic),
            ImageDecodeError { Reason::tooLarge, QSize(30000, 30000) } },
        { "a HEIC with a side past libheif's own limit",
            BoundedImageReader::decode(withDeclaredHeifSize(heic, 2'000'000, 10)),
            ImageDecodeError { Reason::tooLarge, {} } },
        { "input over the format cap", BoundedImageReader::decode(overCap),
            ImageDecodeError { Reason::tooLarge, QSize(8, 8) } },
        { "a HEIC file", BoundedImageReader::decodeFile(heicFile), std::nullopt, QSize(64, 48) },
        { "a missing file", BoundedImageReader::decodeFile(folder.filePath("gone.png")),
            ImageDecodeError { Reason::unreadable, {} } },
        { "text named .png", BoundedImageReader::decodeFile(textFile),
            ImageDecodeError { Reason::unreadable, {} } },
        { "nothing", BoundedImageReader::decode(QByteArray()),
            ImageDecodeError { Reason::unreadable, {} } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error) {
            ASSERT_FALSE(c.result.ok());
            EXPECT_EQ(c.result.error(), *c.error);
        } else {
            ASSERT_TRUE(c.result.ok());
            EXPECT_EQ(c.result.value().size(), c.size);
        }
    }
}

// Pictures whose decode costs far more than their size: a progressive JPEG of thousands of empty
// scans, one declaring coefficients of gigabytes, a drawing declaring 10000². Each is refused or
// drawn smaller before the work starts; a short progressive JPEG still decodes.
TEST(BoundedImageReaderTest, CostlyPicturesAreRefusedOrDrawnSmallerBeforeTheWork)
{
    QFile cmyk(VELLISENT_TEST_SOURCE_DIR "/Utils/fixtures/jpeg-cmyk-10000-progressive.jpg");
    ASSERT_TRUE(cmyk.open(QIODevice::ReadOnly));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        std::optional<ImageDecodeError> error;
        QSize size;
    };
    const Case cases[] = {
        { "20,000 empty scans of 8192²", progressiveJpegOfEmptyScans(8192, 20000),
            ImageDecodeError { Reason::tooLarge, QSize(8192, 8192) }, {} },
        { "a progressive CMYK JPEG declaring 10000²", cmyk.readAll(),
            ImageDecodeError { Reason::tooLarge, QSize(10000, 10000) }, {} },
        { "5 empty scans of 64²", progressiveJpegOfEmptyScans(64, 5), std::nullopt, QSize(64, 64) },
        { "an SVG declaring 10000²", svgDeclaring(10000, 10000), std::nullopt, QSize(4000, 4000) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        const auto decoded = BoundedImageReader::decode(c.bytes);
        EXPECT_LT(clock.elapsed(), 5000);
        if (c.error) {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error(), *c.error);
        } else {
            ASSERT_TRUE(decoded.ok());
            EXPECT_EQ(decoded.value().size(), c.size);
        }
    }
}

// The check a kept PNG gets reads it as the decode does: every hostile PNG gets the decode's
// verdict, every layout (an interlaced one's later passes too) is read to its end, and what
// follows the end chunk is no part of the PNG.
TEST(BoundedImageReaderTest, CheckingAPngGivesTheDecodesVerdict)
{
    for (const HostilePng& c : hostilePngs(VELLISENT_TEST_SOURCE_DIR "/Utils/fixtures")) {
        SCOPED_TRACE(c.name);
        const auto decoded = BoundedImageReader::decode(c.bytes);
        const auto checked = BoundedImageReader::checkPng(c.bytes);
        ASSERT_EQ(checked.ok(), decoded.ok());
        if (decoded.ok())
            EXPECT_EQ(checked.value().size, decoded.value().size());
        else
            EXPECT_EQ(checked.error(), decoded.error());
    }

    const QImage translucent = withTransparency(13, 11);
    const QByteArray interlaced = interlacedPng(translucent);
    ASSERT_LE(largestDifference(qtDecode(interlaced), translucent), 0) << "a sound fixture";
    const QByteArray sixteenBit
        = encoded(withTransparency(20, 10).convertToFormat(QImage::Format_RGBA64), "png");
    struct Case
    {
        const char* name;
        QByteArray bytes;
        std::optional<QSize> size;
        qsizetype length = 0;
    };
    const Case cases[] = {
        { "interlaced", interlaced, translucent.size(), interlaced.size() },
        { "interlaced, cut short", interlaced.first(interlaced.size() - 30), std::nullopt },
        { "16-bit RGBA", sixteenBit, QSize(20, 10), sixteenBit.size() },
        { "16-bit RGBA with bytes after its end", sixteenBit + QByteArray(100, 'x'), QSize(20, 10),
            sixteenBit.size() },
        { "a JPEG", encoded(translucent, "jpeg"), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = BoundedImageReader::checkPng(c.bytes);
        ASSERT_EQ(checked.ok(), c.size.has_value());
        if (c.size) {
            EXPECT_EQ(checked.value().size, *c.size);
            EXPECT_EQ(checked.value().length, c.length);
        } else {
            EXPECT_EQ(checked.error().reason, Reason::unreadable);
        }
    }
}

// The check never holds the picture's pixels: a 3000x3000 PNG (36 MB of pixels) is read within
// a few megabytes.
TEST(BoundedImageReaderTest, CheckingAPngHoldsNoPixelBuffer)
{
    const QByteArray png = encoded(bands(3000, 3000), "png");
    ASSERT_TRUE(peakmemory::reset());
    const qint64 before = peakmemory::residentKiB();
    const auto checked = BoundedImageReader::checkPng(png);
    const qint64 grown = peakmemory::peakKiB() - before;
    ASSERT_TRUE(checked.ok());
    EXPECT_EQ(checked.value().size, QSize(3000, 3000));
    EXPECT_LT(grown, 4 * 1024) << "the check peaked at " << grown << " KiB more";
}
