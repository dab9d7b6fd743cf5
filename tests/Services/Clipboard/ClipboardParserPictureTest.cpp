#include "Platform/X11Clipboard.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Support/ClipboardReads.h"
#include "Support/MemoryClipboardSource.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A photo as a camera gives it: smooth gradients under fine noise, so that neither the JPEG nor
// the PNG it is kept as compresses well and every row of the encoder's work is real.
QImage detailedPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator noise(36);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(noise.bounded(64));
            row[x] = qRgb((x * 255 / width + grain) & 255, (y * 255 / height + grain / 2) & 255,
                ((x + y) / 28 + int(noise.bounded(32))) & 255);
        }
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes;
}

// Copies made by another process (xclip), read on the clipboard's reader thread as the monitor
// reads them, with the real renderer re-encoding the picture.
class ClipboardParserPictureTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_owner.state() != QProcess::NotRunning) {
            m_owner.kill();
            m_owner.waitForFinished(5000);
        }
    }

    void ownWithXclip(const QString& mime, const QByteArray& bytes)
    {
        TearDown();
        const quint64 before = m_clipboard.changeCount();
        m_owner.start(QStringLiteral("xclip"), { "-selection", "clipboard", "-t", mime, "-i" });
        ASSERT_TRUE(m_owner.waitForStarted(5000));
        m_owner.write(bytes);
        m_owner.closeWriteChannel();
        // xclip forks a server that owns the selection and leaves; the change it made is what
        // the read waits for.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_owner.state() == QProcess::NotRunning; }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_clipboard.changeCount() > before; }, 30000));
    }

    ClipboardReading read()
    {
        // Generous: a failure bound for a loaded machine, not a measure of the keep's speed.
        const auto reading = readThrough<ClipboardReading>(
            m_clipboard,
            [](const ClipboardSource& source) { return ClipboardParser().read(source, {}); },
            180000);
        EXPECT_TRUE(reading.has_value()) << "the read did not finish";
        return reading.value_or(ClipboardReading());
    }

    X11Clipboard m_clipboard;
    QProcess m_owner;
};

TEST_F(ClipboardParserPictureTest, DetailedTwelveMegapixelPhotoIsKeptAsPng)
{
    const QByteArray jpeg = encoded(detailedPhoto(4000, 3000), "JPEG", 92);
    ownWithXclip(QStringLiteral("image/jpeg"), jpeg);

    const ClipboardReading reading = read();
    EXPECT_FALSE(reading.oversizedPicture.has_value());
    EXPECT_FALSE(reading.pictureTimedOut);
    ASSERT_TRUE(reading.clip.has_value());
    EXPECT_EQ(reading.clip->type, ClipType::media);
    EXPECT_EQ(reading.clip->payloadExtension, QStringLiteral("png"));
    ASSERT_TRUE(reading.clip->payloadData.has_value());
    ASSERT_TRUE(reading.clip->payloadData->startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(reading.clip->contentHash, ClipboardParser::hash(*reading.clip->payloadData));

    // Lossless: the kept PNG holds exactly the pixels the JPEG decodes to.
    const QImage kept = QImage::fromData(*reading.clip->payloadData, "PNG");
    ASSERT_EQ(kept.size(), QSize(4000, 3000));
    EXPECT_FALSE(kept.hasAlphaChannel());
    EXPECT_TRUE(kept.convertToFormat(QImage::Format_RGB32)
        == QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32));
}

TEST_F(ClipboardParserPictureTest, ReencodedPicturesKeepTheirExactPixels)
{
    // Translucent and opaque pictures in formats that are re-encoded: colour channels in the
    // right order, alpha kept unpremultiplied, an odd width's last column intact.
    QImage translucent(37, 5, QImage::Format_ARGB32);
    QImage opaque(37, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 37; ++x) {
            translucent.setPixel(x, y, qRgba(x * 7, 200 - y * 30, 13, x * 255 / 36));
            opaque.setPixel(x, y, qRgb(250 - x * 6, y * 60, 77));
        }
    }
    struct Case
    {
        const char* name;
        QString mime;
        QByteArray bytes;
        QImage expected;
    };
    const QList<Case> cases {
        { "translucent TIFF", QStringLiteral("image/tiff"), encoded(translucent, "TIFF"),
            translucent },
        { "opaque BMP", QStringLiteral("image/bmp"), encoded(opaque, "BMP"), opaque },
        { "lossless WebP", QStringLiteral("image/webp"), encoded(translucent, "WEBP", 100),
            translucent },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ownWithXclip(c.mime, c.bytes);
        const ClipboardReading reading = read();
        ASSERT_TRUE(reading.clip.has_value());
        ASSERT_TRUE(reading.clip->payloadData.has_value());
        const QImage kept = QImage::fromData(*reading.clip->payloadData, "PNG");
        ASSERT_FALSE(kept.isNull());
        EXPECT_EQ(kept.hasAlphaChannel(), c.expected.hasAlphaChannel());
        // Compared as drawn: a decoder may hand over premultiplied pixels, and the colour of a
        // fully transparent one is then gone before the PNG is written.
        EXPECT_TRUE(kept.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            == c.expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(ClipboardParserPictureCancel, ACancelledKeepIsNoVerdictOnThePicture)
{
    // A newer copy cancels the keep: the picture is neither too large nor too slow, and the
    // copy's other representations are still read.
    const MemoryClipboardSource source(
        { { QStringLiteral("image/jpeg"), encoded(detailedPhoto(4000, 3000), "JPEG", 92) },
            { QStringLiteral("text/plain"), "caption" } });
    RenderCancel cancel;
    cancel.cancel();
    const ClipboardReading reading = ClipboardParser().read(source, {}, cancel);
    EXPECT_FALSE(reading.oversizedPicture.has_value());
    EXPECT_FALSE(reading.pictureTimedOut);
    ASSERT_TRUE(reading.clip.has_value());
    EXPECT_EQ(reading.clip->type, ClipType::text);
    EXPECT_EQ(reading.clip->plainText, QStringLiteral("caption"));
}

} // namespace
