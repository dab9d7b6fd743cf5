/*
 * Builds PNG bytes either through Qt's writers or by hand. chunk() frames data with its length and
 * CRC, and pngStart() joins the signature and a header chunk into the start of a file.
 */
#include "Support/PngFixtures.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace pngfixtures {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save records a non-fatal test failure and still returns whatever bytes were
    // written.
    if (!image.save(&buffer, format))
        ADD_FAILURE() << "Qt could not write a " << image.width() << "x" << image.height()
                      << " picture as " << format;
    return bytes;
}

QImage solid(QSize size, QColor colour, QImage::Format format)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

QByteArray solidPng(QSize size, QColor colour, QImage::Format format)
{
    return encoded(solid(size, colour, format));
}

QByteArray bigEndian(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(value, out.data());
    return out;
}

quint32 crc32Of(QByteArrayView bytes)
{
    // Reflected CRC-32: 0u - (crc & 1u) is all ones only when the low bit is set, so the
    // polynomial is XORed in just then.
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const char* type, const QByteArray& data, bool badCrc)
{
    const QByteArray body = QByteArray(type, 4) + data;
    // The CRC covers type and data but not the length; badCrc flips its lowest bit so it never
    // matches.
    return bigEndian(quint32(data.size())) + body + bigEndian(crc32Of(body) ^ (badCrc ? 1u : 0u));
}

QByteArray pngStart(quint32 width, quint32 height)
{
    QByteArray header = bigEndian(width) + bigEndian(height);
    header += QByteArray::fromHex("0806000000"); // 8 bits, RGBA, deflate, no filter, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
}

} // namespace pngfixtures
