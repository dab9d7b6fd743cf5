#pragma once

#include "Render/RenderProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>

#include <optional>

// The picture kind of the renderer's exchange (RenderProtocol: picture -> pixels, png or
// failure), and the limits every picture is held to, wherever it comes from: a copy being
// captured, a payload or a copied file in the preview, a row's thumbnail, the picture window,
// text recognition.
//
//   picture  purpose (1 byte: show or keep), source (1 byte: bytes or path), scale mode
//            (1 byte: fit or cover), 1 byte unused, the box to scale into (width, height; 0 x 0
//            for none), the most pixels the answer may hold; then the source: the picture's bytes
//            or its file's path in UTF-8
//   pixels   width, height, the picture's own width and height, the layout (Layout), then height
//            rows of width 32-bit pixels in the platform's QImage byte order
//   png      width, height, 1 byte: 1 when the copied bytes are a PNG that decodes and are kept
//            as they are, followed by how many of them the PNG takes through its end chunk; 0
//            when the PNG bytes of the picture follow
//   failure  Refusal::tooLarge with the declared size as "<width>x<height>" (or nothing),
//            Refusal::metadataTooLarge, Refusal::unreadable
namespace PictureRequest {

// The decoder's limits. A few hundred bytes can declare gigabytes of pixels or of metadata.
constexpr qint64 maxPixels = 100'000'000;
constexpr int maxSide = 1'000'000;
// The largest input read: the clipboard reader's cap for one format.
constexpr qint64 maxInputBytes = qint64(64) * 1024 * 1024;
// The largest single block of metadata (a PNG text, ICC profile or unknown chunk).
constexpr qint64 maxMetadataBytes = qint64(8) * 1024 * 1024;
// A progressive JPEG is decoded scan after scan over the whole picture: one with more scans than
// any encoder writes is refused before it is decoded, as is one whose coefficients alone (two
// bytes a sample, kept for the whole picture) would take more than this.
constexpr int maxJpegScans = 100;
// A drawing (SVG) is drawn at most this many pixels, whatever size it declares.
constexpr qint64 maxDrawingPixels = 16'000'000;
constexpr qint64 maxProgressiveJpegCoefficientBytes = qint64(512) * 1024 * 1024;

enum class Purpose : quint8 {
    // Pixels to show (pixels answer).
    show = 0,
    // A copied picture to keep as PNG (png answer).
    keep = 1,
};

enum class Source : quint8 {
    bytes = 0,
    path = 1,
};

enum class Layout : quint32 {
    rgb32 = 0,
    argb32Premultiplied = 1,
};

struct Options
{
    Purpose purpose = Purpose::show;
    // When valid, the picture comes back scaled down (aspect ratio kept, never enlarged) to fit
    // within this box, or to just cover it when cover is set.
    QSize scaledTo;
    bool cover = false;
    // For show: a picture of more pixels (after the box) comes back scaled down to this many.
    qint64 answerPixels = maxPixels;
};

constexpr qsizetype requestHead = 16;
constexpr qsizetype pixelsHead = 20;
constexpr qsizetype pngHead = 9;
constexpr qsizetype keptAsCopiedBody = pngHead + 4;

inline QByteArray encode(const Options& options, Source source, QByteArrayView data)
{
    QByteArray body;
    body.reserve(requestHead + data.size());
    body.append(char(options.purpose));
    body.append(char(source));
    body.append(char(options.cover ? 1 : 0));
    body.append('\0');
    const bool boxed = options.scaledTo.isValid() && !options.scaledTo.isEmpty();
    RenderProtocol::appendNumber(body, boxed ? quint32(options.scaledTo.width()) : 0);
    RenderProtocol::appendNumber(body, boxed ? quint32(options.scaledTo.height()) : 0);
    RenderProtocol::appendNumber(body, quint32(qBound<qint64>(1, options.answerPixels, maxPixels)));
    body.append(data.data(), data.size());
    return body;
}

struct Parsed
{
    Options options;
    Source source = Source::bytes;
    QByteArrayView data;
};

inline std::optional<Parsed> parse(QByteArrayView body)
{
    if (body.size() < requestHead || quint8(body.at(0)) > 1 || quint8(body.at(1)) > 1
        || quint8(body.at(2)) > 1)
        return std::nullopt;
    Parsed parsed;
    parsed.options.purpose = Purpose(quint8(body.at(0)));
    parsed.source = Source(quint8(body.at(1)));
    parsed.options.cover = body.at(2) != 0;
    const quint32 width = RenderProtocol::numberAt(body, 4);
    const quint32 height = RenderProtocol::numberAt(body, 8);
    if (width > quint32(maxSide) || height > quint32(maxSide) || (width == 0) != (height == 0))
        return std::nullopt;
    if (width > 0)
        parsed.options.scaledTo = QSize(int(width), int(height));
    parsed.options.answerPixels = qBound<qint64>(1, RenderProtocol::numberAt(body, 12), maxPixels);
    parsed.data = body.sliced(requestHead);
    if (parsed.source == Source::path && parsed.data.size() > RenderProtocol::maxPathBytes)
        return std::nullopt;
    return parsed;
}

// The size a tooLarge refusal's text gives, or an invalid size.
inline QSize declaredSize(const QString& reason)
{
    const qsizetype x = reason.indexOf(QLatin1Char('x'));
    if (x < 1)
        return {};
    bool wideOk = false;
    bool highOk = false;
    const int width = reason.left(x).toInt(&wideOk);
    const int height = reason.mid(x + 1).toInt(&highOk);
    if (!wideOk || !highOk || width < 0 || height < 0)
        return {};
    return { width, height };
}

} // namespace PictureRequest
