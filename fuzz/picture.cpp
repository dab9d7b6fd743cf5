// The renderer's picture decoder, as the renderer runs it (Render/Child/PictureHandler): the
// first byte picks the request, the rest is the picture.
//   0, 1  the bytes as a picture to show (scaled into a box) or to keep (re-encoded as PNG)
//   2, 3  a progressive JPEG built from the next bytes (the same two requests): its side and
//         component count, then one scan a 4-byte record (spectral start and end, the
//         approximation bits, which components), then the bytes of the last scan's data. Random
//         bytes seldom make a frame header and a few hundred scans that the decoder accepts;
//         built this way every input is one, and the search explores scan counts and kinds.
// Run with -rss_limit_mb=2048 -timeout=10: the decoder's own limits (pixels, scans, the
// coefficients of a progressive picture, metadata) keep every input far below both.
#include "Render/Child/PictureHandler.h"
#include "Render/PictureRequest.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

namespace {

QByteArray twoBytes(int value)
{
    const char bytes[] = { char((value >> 8) & 0xff), char(value & 0xff) };
    return QByteArray(bytes, 2);
}

QByteArray progressiveJpeg(QByteArrayView spec)
{
    if (spec.size() < 3)
        return {};
    const int side = 1 + ((uchar(spec[0]) << 8 | uchar(spec[1])) & 0x3fff);
    const int components = uchar(spec[2]) % 2 ? 3 : 1;
    spec = spec.sliced(3);
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += QByteArray("\xFF\xDB", 2) + twoBytes(67) + '\0' + QByteArray(64, '\1');
    jpeg += QByteArray("\xFF\xC2", 2) + twoBytes(8 + 3 * components) + '\x08' + twoBytes(side)
        + twoBytes(side) + char(components);
    for (int c = 1; c <= components; ++c)
        jpeg += char(c) + QByteArray("\x11\0", 2);
    // One DC and one AC table, each of a single one-bit code.
    for (const char table : { '\x00', '\x10' })
        jpeg += QByteArray("\xFF\xC4", 2) + twoBytes(20) + table + '\1' + QByteArray(15, '\0')
            + '\0';
    qsizetype at = 0;
    for (; at + 4 <= spec.size() && uchar(spec[at]) != 0xFF; at += 4) {
        const int start = uchar(spec[at]) % 64;
        const int end = start == 0 ? 0 : std::max(start, int(uchar(spec[at + 1]) % 64));
        const bool all = start == 0 && (uchar(spec[at + 3]) & 1);
        const int count = all ? components : 1;
        jpeg += QByteArray("\xFF\xDA", 2) + twoBytes(6 + 2 * count) + char(count);
        for (int c = 0; c < count; ++c)
            jpeg += char(all ? c + 1 : 1 + uchar(spec[at + 3]) % components) + QByteArray(1, '\0');
        jpeg += char(start) + QByteArray(1, char(end)) + spec[at + 2];
    }
    // The rest as the last scan's entropy-coded data.
    if (at < spec.size())
        jpeg += spec.sliced(at).toByteArray();
    jpeg += QByteArray("\xFF\xD9", 2);
    return jpeg;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The renderer paints (a drawing's text needs fonts) on no display, as the renderer does.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const int mode = data[0] % 4;
    const QByteArray picture = mode < 2 ? input.toByteArray() : progressiveJpeg(input);
    PictureRequest::Options options;
    options.purpose = mode % 2 ? PictureRequest::Purpose::keep : PictureRequest::Purpose::show;
    options.scaledTo = QSize(400, 300);
    (void)handlePicture(PictureRequest::encode(options, PictureRequest::Source::bytes, picture));
    return 0;
}
