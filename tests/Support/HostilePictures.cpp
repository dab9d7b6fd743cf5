/*
 * Builds picture inputs that misstate their size or hide large expansions. These are PNGs from the
 * chunk helpers, a HEIC encoded by heif-enc with its declared size rewritten, a progressive JPEG
 * of empty scans and an SVG of a chosen size. hostilePngs gathers the PNG cases with the
 * expectations a test checks, and adds two stored fixtures when a folder is given.
 */
#include "Support/HostilePictures.h"

#include "Support/Deflate.h"
#include "Support/PngFixtures.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace hostilepictures {

using pngfixtures::bigEndian;
using pngfixtures::chunk;
using pngfixtures::pngStart;

namespace {

QByteArray readFixture(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray chunkDeclaring(const char* type, quint32 length)
{
    // Only the 8 bytes "key\0text" follow the header, with no CRC, so the data ends long before
    // the declared length.
    return bigEndian(length) + QByteArray(type, 4) + QByteArray("key\0text", 8);
}

QByteArray pngClaiming(quint32 width, quint32 height)
{
    // Only the header states the size. The IDAT holds the same eight bytes whatever the width and
    // height, so nothing here grows with them.
    return pngStart(width, height) + chunk("IDAT", QByteArray::fromHex("789c030000000001"))
        + chunk("IEND", {});
}

QImage bands(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QColor colours[] = { QColor(200, 40, 40), QColor(40, 160, 60), QColor(30, 70, 200) };
    for (int i = 0; i < 3; ++i)
        painter.fillRect(QRect(i * width / 3, 0, width / 3, height), colours[i]);
    return image;
}

QByteArray heicOf(const QImage& image)
{
    // The folder and both files go away when this returns. An empty result means that saving,
    // encoding or reading failed, or that heif-enc ran over a minute.
    QTemporaryDir folder;
    const QString png = folder.filePath("in.png");
    const QString heic = folder.filePath("out.heic");
    if (!image.save(png, "PNG"))
        return {};
    QProcess encoder;
    encoder.start("heif-enc", { "-q", "90", "-o", heic, png });
    if (!encoder.waitForFinished(60000) || encoder.exitCode() != 0)
        return {};
    return readFixture(heic);
}

QByteArray withDeclaredHeifSize(QByteArray heic, quint32 width, quint32 height)
{
    // Each ispe: box size, "ispe", version and flags, then width and height.
    bool found = false;
    // Every ispe box is rewritten, not just the first. The at + 16 bound keeps both writes inside
    // the buffer, and a HEIC with no ispe gives empty bytes.
    for (qsizetype at = heic.indexOf("ispe"); at >= 0 && at + 16 <= heic.size();
         at = heic.indexOf("ispe", at + 4)) {
        qToBigEndian<quint32>(width, heic.data() + at + 8);
        qToBigEndian<quint32>(height, heic.data() + at + 12);
        found = true;
    }
    return found ? heic : QByteArray();
}

QByteArray progressiveJpegOfEmptyScans(int side, int scans)
{
    const auto twoBytes = [](int value) {
        const char bytes[] = { char((value >> 8) & 0xff), char(value & 0xff) };
        return QByteArray(bytes, 2);
    };
    // Lengths are big-endian pairs from twoBytes and count their own two bytes. The table segment
    // is 2 + 1 + 64 = 67, the frame segment 2 + 1 + 2 + 2 + 1 + 3 = 11, and the Huffman segment 2
    // + 1 + 16 + 1 = 20.
    QByteArray jpeg("\xFF\xD8", 2);
    // One quantisation table of ones.
    jpeg += QByteArray("\xFF\xDB", 2) + twoBytes(67) + '\0' + QByteArray(64, '\1');
    // A progressive frame of one component.
    jpeg += QByteArray("\xFF\xC2", 2) + twoBytes(11) + '\x08' + twoBytes(side) + twoBytes(side)
        + QByteArray("\x01\x01\x11\x00", 4);
    // A DC table of one code.
    jpeg += QByteArray("\xFF\xC4", 2) + twoBytes(20) + '\0' + '\1' + QByteArray(15, '\0') + '\0';
    // Scans of the DC coefficients with no data at all.
    const QByteArray scan
        = QByteArray("\xFF\xDA", 2) + twoBytes(8) + QByteArray("\x01\x01\x00\x00\x00\x00", 6);
    // Reserving once stops thousands of appends from growing the buffer again and again. The extra
    // 2 bytes are for the end marker.
    jpeg.reserve(jpeg.size() + scan.size() * scans + 2);
    for (int i = 0; i < scans; ++i)
        jpeg += scan;
    jpeg += QByteArray("\xFF\xD9", 2);
    return jpeg;
}

QByteArray svgDeclaring(int width, int height)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                          "<rect width=\"100%\" height=\"100%\" fill=\"red\"/></svg>")
        .arg(width)
        .arg(height)
        .toUtf8();
}

QList<HostilePng> hostilePngs(const QString& fixturesFolder)
{
    // 8×8 pixels of one colour, filter byte 0 on every row.
    const QByteArray rows = QByteArray(8 * (1 + 8 * 4), '\0');
    // Each row is one filter byte followed by eight four-byte pixels, so 8 × (1 + 32) = 264 zero
    // bytes are deflated.
    const QByteArray pixels = chunk("IDAT", deflated(rows));
    const QByteArray end = chunk("IEND", {});
    const QByteArray start = pngStart(8, 8);

    // Metadata chunks with wrong CRCs (skipped with a warning), then a text chunk whose length is
    // whatever bytes came along.
    QByteArray badCrcs = start + chunk("gAMA", bigEndian(45455), true) + pixels
        + chunk("tEXt", "date\0002026", true) + chunkDeclaring("tEXt", 911487031);

    // A compressed text of 16 KB that inflates to 256 MB: within the chunk limit as stored.
    const QByteArray inflating
        = chunk("zTXt", QByteArray("Comment\0\0", 9) + deflatedRun('a', qint64(256) << 20));

    // A genuine 256×256 picture is used, so cutting it to its first 60 percent leaves real pixel
    // data that stops part-way.
    const QByteArray real = pngfixtures::encoded(bands(256, 256));

    QList<HostilePng> cases {
        { "a tEXt chunk declaring 1.5 GB", start + pixels + chunkDeclaring("tEXt", 1572864000),
            true, false, QSize(8, 8), true },
        { "a zTXt chunk declaring 1 GB", start + chunkDeclaring("zTXt", 1u << 30), true, false,
            QSize(8, 8), true },
        { "an iCCP chunk declaring 1 GB", start + chunkDeclaring("iCCP", 1u << 30), true, false,
            QSize(8, 8), true },
        { "an unknown chunk declaring 2 GB", start + pixels + chunkDeclaring("vpAg", 0x7fffffff),
            true, false, QSize(8, 8), true },
        { "bad CRCs and a garbage length", badCrcs, true, false, QSize(8, 8), true },
        { "a header of 30000x30000", pngStart(30000, 30000) + pixels + end, true, false,
            QSize(30000, 30000) },
        { "a header of 1x200000000", pngStart(1, 200'000'000) + pixels + end, true, false,
            QSize(1, 200'000'000) },
        { "pixel data cut short", real.first(real.size() * 6 / 10), false, false, {} },
        { "an IDAT chunk declaring 2 GB", start + chunkDeclaring("IDAT", 0x7fffffff), false, false,
            {} },
        { "a zTXt chunk that inflates to 256 MB", start + inflating + pixels + end, false, true,
            QSize(8, 8) },
    };
    // The two fuzzed files are read from disk, and a missing file reads as empty bytes rather than
    // failing here.
    if (!fixturesFolder.isEmpty()) {
        cases.append({ "the fuzzed tEXt of 1.5 GB",
            readFixture(fixturesFolder + "/png-text-1500mb.png"), true, false, QSize(8, 8), true });
        cases.append({ "the fuzzed bad CRCs of 905 MB",
            readFixture(fixturesFolder + "/png-bad-crc-905mb.png"), true, false, QSize(8, 8),
            true });
    }
    return cases;
}

} // namespace hostilepictures
