#pragma once

#include <QByteArray>

#include <optional>

// PNG bytes made safe to hand to the toolkit's PNG decoder, which gives libpng no limits of its
// own: libpng reserves what a chunk's length field says before it finds the data missing, so a
// few bytes whose text chunk claims 1.5 GB take 1.5 GB. Only the chunks that make up the
// picture are kept (IHDR, PLTE, tRNS, IDAT, IEND); text, colour profiles and every other
// ancillary chunk are dropped unread. Bytes that do not start with the PNG signature are
// returned as they are.
class PngChunkFilter
{
public:
    // The filtered bytes; nothing when a chunk claims more bytes than follow it (the file is
    // truncated or hostile) or no IHDR starts it.
    static std::optional<QByteArray> pictureChunks(const QByteArray& bytes);

    static bool isPng(const QByteArray& bytes);
};
