#pragma once

#include <QByteArray>

#include <zlib.h>

// The zlib stream of `size` copies of one byte, made a megabyte at a time: what PNG text chunks
// and PDF content streams hold when a few kilobytes are to inflate to gigabytes.
inline QByteArray deflatedRun(char byte, qint64 size, int level = Z_BEST_COMPRESSION)
{
    z_stream stream {};
    deflateInit(&stream, level);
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
