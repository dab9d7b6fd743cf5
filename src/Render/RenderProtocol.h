#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

// What the program and its renderer (vellisent-render, a child process) say to each other over
// the renderer's standard input and output. The renderer is the one place outside data is
// decoded: pictures, rich text, a video's first frame, PDFs, the office conversion. It gets the
// bytes or a path and gives back nothing but sizes, pixels and flattened documents, which the
// program checks before it uses them, so a hostile input can at worst cost the renderer its own
// limits.
//
// Every frame is a 32-bit length (of what follows it), a one-byte tag, a 32-bit id and the tag's
// body; all numbers are 32-bit little-endian. The program gives every request an id of its own
// (never 0) and the answer carries it back: a renderer that answers twice, or answers a
// question nobody asked, is caught at its first stray frame instead of having it taken for the
// answer to the next question. The handlers build their frames with id 0 and the request loop
// puts the request's id in; a session's frames carry the id of the request that started it. One
// question is answered before the next is read. A request body is at most maxRequestBody bytes
// (a picture arrives as the clipboard's bytes).
//   program -> renderer
//     open        PDF: the file's path, UTF-8                          -> document or failure
//     render      PDF: page index, width in pixels                     -> page or failure
//     picture     options and the source (PictureRequest.h)            -> pixels, png or failure
//     richText    kind (html or rtf), width hint, the bytes            -> richDocument or failure
//     videoFrame  the file's path, the largest size wanted             -> pixels or failure
//     office      the source path, the PDF path to write               -> converted or failure
//     playback    a video session on the file handed as descriptor 3 (VideoPlaybackProtocol.h):
//                 the largest frame wanted; the renderer then serves that session alone
//     control     a session's command: play, pause, seek, sound, view size, frames painted
//   renderer -> program
//     document    page count, how many sizes follow, then the first pages' widths and heights in
//                 points (IEEE float bits); the PDF library takes longer for each later page's
//                 size, so a long document's other pages are measured as they are rendered
//     page        page index, width, height in pixels, the page's width and height in points,
//                 then height rows of width opaque RGB32 pixels (the platform's QImage byte
//                 order), the page laid on white
//     pixels      a picture (PictureRequest.h)
//     png         a copied picture to keep: its size and its PNG bytes (PictureRequest.h)
//     richDocument, converted   (their kinds' headers)
//     playing     a session's duration and whether it has sound
//     movie       a session's frame: its time, width, height, then the rows (as page)
//     sound       a session's audio samples, 16-bit stereo at 48 kHz
//     ended       a session's video played to its end
//     failure     a reason code (Refusal), then a short UTF-8 text of at most maxReasonBytes
//                 that says why; the PDF requests send the code alone
namespace RenderProtocol {

enum class Tag : quint8 {
    open = 'O',
    render = 'R',
    document = 'D',
    page = 'P',
    failure = 'F',
    picture = 'I',
    pixels = 'X',
    png = 'N',
    richText = 'T',
    richDocument = 'Y',
    videoFrame = 'V',
    office = 'C',
    converted = 'K',
    playback = 'S',
    control = 'Q',
    playing = 'L',
    movie = 'W',
    sound = 'A',
    ended = 'E',
};

enum class Refusal : quint8 {
    // PDF: the file could not be opened, or the page could not be rendered.
    unreadable = 1,
    pageNotRendered = 2,
    // Over one of the kind's limits (pixels, sides, input, scans, cells...); for a picture the
    // text is the size its header declares, "<width>x<height>", or empty when unknown.
    tooLarge = 3,
    // A picture whose metadata (one text, profile or unknown block) is over the limit.
    metadataTooLarge = 4,
    // An allocation failed under the renderer's memory limit.
    outOfMemory = 5,
    // The request itself broke the kind's rules (a malformed body).
    badRequest = 6,
};

constexpr int lengthSize = 4;
constexpr int idSize = 4;
constexpr int idOffset = lengthSize + 1;
constexpr int headerSize = idOffset + idSize;
constexpr qsizetype maxPathBytes = 64 * 1024;
// The clipboard reader's cap for one format, and room for a request's options beside it.
constexpr qsizetype maxRequestBody = 64 * 1024 * 1024 + 4096;
constexpr qsizetype maxReasonBytes = 512;
constexpr int maxPages = 1'000'000;
// A rendered page is at most this many pixels (64 MiB of ARGB32) and this long on either side;
// a wider request is rendered smaller and shown scaled.
constexpr qint64 maxPagePixels = 16LL * 1024 * 1024;
constexpr int maxPageSide = 16384;
// Sizes sent with the document; the rest come with their pages.
constexpr int sizesUpFront = 1000;
constexpr qsizetype pageFrameHead = headerSize + 20;
constexpr qsizetype maxPageBody = pageFrameHead - headerSize + maxPagePixels * 4;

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

// A frame's head, for a body of bodySize bytes that the caller appends.
inline void appendHead(QByteArray& out, Tag tag, qsizetype bodySize, quint32 id = 0)
{
    appendNumber(out, quint32(headerSize - lengthSize + bodySize));
    out.append(char(tag));
    appendNumber(out, id);
}

// A whole frame: its length, tag, id and body.
inline QByteArray frame(Tag tag, QByteArrayView body = {}, quint32 id = 0)
{
    QByteArray out;
    out.reserve(headerSize + body.size());
    appendHead(out, tag, body.size(), id);
    out.append(body.data(), body.size());
    return out;
}

// Puts id into a whole frame built with another (a handler's answer, built with 0).
inline void stampId(QByteArray& frame, quint32 id)
{
    if (frame.size() < headerSize)
        return;
    const quint32 little = qToLittleEndian(id);
    std::memcpy(frame.data() + idOffset, &little, sizeof little);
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

// A failure frame: the code, then the reason cut to maxReasonBytes (on a character boundary).
inline QByteArray failureFrame(Refusal why, const QString& reason = {})
{
    QByteArray body(1, char(why));
    QByteArray text = reason.toUtf8();
    if (text.size() > maxReasonBytes) {
        qsizetype cut = maxReasonBytes;
        while (cut > 0 && (uchar(text.at(cut)) & 0xC0) == 0x80)
            --cut;
        text.truncate(cut);
    }
    body.append(text);
    return frame(Tag::failure, body);
}

struct Failure
{
    Refusal code = Refusal::unreadable;
    QString reason;
};

// The body of a failure frame, or nothing when it is malformed (empty, or a reason too long or
// not UTF-8).
inline std::optional<Failure> parseFailure(QByteArrayView body)
{
    if (body.isEmpty() || body.size() > 1 + maxReasonBytes)
        return std::nullopt;
    const QByteArrayView text = body.sliced(1);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString reason = decoder.decode(text);
    if (decoder.hasError())
        return std::nullopt;
    return Failure { Refusal(quint8(body.at(0))), std::move(reason) };
}

} // namespace RenderProtocol
