/*
 * Copies a PNG's signature and only the chunks that draw the picture, in their order, dropping
 * every other chunk. Bytes that are not PNG come back unchanged. A PNG whose chunks do not fit the
 * data gives nullopt.
 */
#include "Utils/PngChunkFilter.h"

#include <QByteArrayView>

namespace {

constexpr QByteArrayView kSignature("\x89PNG\r\n\x1a\n", 8);

quint32 bigEndian32(const char* data)
{
    return (quint32(quint8(data[0])) << 24) | (quint32(quint8(data[1])) << 16)
        | (quint32(quint8(data[2])) << 8) | quint32(quint8(data[3]));
}

bool isPictureChunk(QByteArrayView type)
{
    return type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND";
}

} // namespace

bool PngChunkFilter::isPng(const QByteArray& bytes)
{
    return QByteArrayView(bytes).startsWith(kSignature);
}

std::optional<QByteArray> PngChunkFilter::pictureChunks(const QByteArray& bytes)
{
    if (!isPng(bytes))
        return bytes;
    QByteArray kept = bytes.left(kSignature.size());
    qsizetype at = kSignature.size();
    bool first = true;
    while (at < bytes.size()) {
        // Length, type, data, CRC.
        if (bytes.size() - at < 12)
            return std::nullopt;
        const qint64 length = bigEndian32(bytes.constData() + at);
        const QByteArrayView type(bytes.constData() + at + 4, 4);
        // 12 covers the length, type and CRC fields, so an IDAT of 100 data bytes needs 112 bytes
        // left. The length is widened to 64 bits, so a huge value is refused rather than wrapping.
        if (length > bytes.size() - at - 12)
            return std::nullopt;
        if (first && type != "IHDR")
            return std::nullopt;
        first = false;
        const qsizetype chunkSize = 12 + qsizetype(length);
        if (isPictureChunk(type))
            kept.append(bytes.constData() + at, chunkSize);
        at += chunkSize;
        // Anything after IEND is left out.
        if (type == "IEND")
            break;
    }
    // A signature with no chunk after it.
    if (first)
        return std::nullopt;
    return kept;
}
