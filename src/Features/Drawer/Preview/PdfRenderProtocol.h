#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QSizeF>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

// What the program and its PDF renderer (vellisent-pdf-render, a child process) say to each other
// over the renderer's standard input and output. The renderer gets nothing but the file's path
// and gives back nothing but page sizes and page images, so a hostile file can at worst cost the
// renderer its own limits.
//
// Every frame is a 32-bit length (of what follows it), a one-byte tag and the tag's body; all
// numbers are 32-bit little-endian. One question is answered before the next is read.
//   program -> renderer
//     open      the file's path, UTF-8                               -> document or failure
//     render    page index, width in pixels                          -> page or failure
//   renderer -> program
//     document  page count, how many sizes follow, then the first pages' widths and heights in
//               points (IEEE float bits); the PDF library takes longer for each later page's
//               size, so a long document's other pages are measured as they are rendered
//     page      page index, width, height in pixels, the page's width and height in points,
//               then height rows of width opaque RGB32 pixels (the platform's QImage byte
//               order), the page laid on white
//     failure   one byte: the file could not be opened, or the page could not be rendered
namespace PdfRenderProtocol {

enum class Tag : quint8 {
    open = 'O',
    render = 'R',
    document = 'D',
    page = 'P',
    failure = 'F',
};

enum class Refusal : quint8 {
    unreadable = 1,
    pageNotRendered = 2,
};

constexpr int lengthSize = 4;
constexpr int headerSize = lengthSize + 1;
constexpr qsizetype maxPathBytes = 64 * 1024;
constexpr int maxPages = 1'000'000;
// A rendered page is at most this many pixels (64 MiB of ARGB32) and this long on either side;
// a wider request is rendered smaller and shown scaled.
constexpr qint64 maxPagePixels = 16LL * 1024 * 1024;
constexpr int maxPageSide = 16384;
// Sizes sent with the document; the rest come with their pages.
constexpr int sizesUpFront = 1000;
constexpr qsizetype pageFrameHead = headerSize + 20;
constexpr qsizetype maxFrameBody = pageFrameHead - lengthSize + maxPagePixels * 4;

inline void appendNumber(QByteArray& out, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

inline quint32 numberAt(QByteArrayView bytes, qsizetype offset)
{
    quint32 little = 0;
    std::memcpy(&little, bytes.data() + offset, sizeof little);
    return qFromLittleEndian(little);
}

inline void appendReal(QByteArray& out, float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendNumber(out, bits);
}

inline float realAt(QByteArrayView bytes, qsizetype offset)
{
    const quint32 bits = numberAt(bytes, offset);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A whole frame: its length, tag and body.
inline QByteArray frame(Tag tag, QByteArrayView body = {})
{
    QByteArray out;
    out.reserve(headerSize + body.size());
    appendNumber(out, quint32(1 + body.size()));
    out.append(char(tag));
    out.append(body.data(), body.size());
    return out;
}

// The proportions a page is laid out and rendered with: a page whose size is missing, not a
// number or absurd counts as a Letter page, and no page is thinner than 1:100 either way.
inline QSizeF sanePageSize(QSizeF points)
{
    if (!std::isfinite(points.width()) || !std::isfinite(points.height()) || points.width() <= 0
        || points.height() <= 0)
        return { 612, 792 };
    const double ratio = std::clamp(points.height() / points.width(), 0.01, 100.0);
    const double width = std::clamp(points.width(), 1.0, 1e6);
    return { width, width * ratio };
}

// The image a page of this size becomes when rendered at width pixels, within the caps above.
inline QSize renderedSize(QSizeF points, int width)
{
    const QSizeF page = sanePageSize(points);
    double w = std::clamp(width, 1, maxPageSide);
    double h = w * page.height() / page.width();
    double shrink = 1;
    if (h > maxPageSide)
        shrink = maxPageSide / h;
    if (w * h * shrink * shrink > double(maxPagePixels))
        shrink = std::min(shrink, std::sqrt(double(maxPagePixels) / (w * h)));
    w = std::max(1.0, std::floor(w * shrink));
    h = std::max(1.0, std::floor(h * shrink));
    return { int(w), int(h) };
}

} // namespace PdfRenderProtocol
