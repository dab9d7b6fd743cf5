#pragma once

#include <QByteArray>

#include <zlib.h>

// The zlib stream of `size` copies of one byte, made a megabyte at a time: what PNG text chunks
// and PDF content streams hold when a few kilobytes are to inflate to gigabytes. `windowBits`
// 31 makes it a gzip stream instead, as an HTTP body sent with "Content-Encoding: gzip".
inline QByteArray deflatedRun(
    char byte, qint64 size, int level = Z_BEST_COMPRESSION, int windowBits = MAX_WBITS)
{
    z_stream stream {};
    deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    const QByteArray piece(1 << 20, byte);
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = size; left >= 0; left -= piece.size()) {
        const bool last = left <= piece.size();
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        stream.avail_in = uInt(last ? left : piece.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// `data` as a zlib stream, or with `windowBits` 31 as a gzip stream.
inline QByteArray deflated(const QByteArray& data, int windowBits = MAX_WBITS)
{
    z_stream stream {};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}
