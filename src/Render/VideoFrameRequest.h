#pragma once

#include "Render/PictureRequest.h"
#include "Render/RenderProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The renderer's videoFrame request: the first frame of a video file, scaled in the renderer to
// fit within the largest size the program wants, so that a video of enormous frames costs the
// program no more than a picture of the pane's size. Body: the largest width and height, then
// the file's path in UTF-8. The answer is a pixels frame (RenderProtocol) of at most that size,
// or a failure whose text says why in the decoder's words.
namespace VideoFrameRequest {

// The renderer refuses a larger wish: a frame of this size is already 64 MiB.
constexpr int maxSide = 4096;
// What the previews ask for: a 4K or 8K frame shrinks to this, aspect ratio kept.
constexpr QSize defaultLimit { 1920, 1920 };
// The reader's own limit; the request's wall-clock limit leaves it time to say so itself.
constexpr int readLimitMs = 10000;
constexpr int wallLimitMs = readLimitMs + 3000;

struct Request
{
    QSize limit;
    QString path;
};

inline QByteArray body(const QString& path, QSize limit)
{
    QByteArray out;
    RenderProtocol::appendNumber(out, quint32(std::max(0, limit.width())));
    RenderProtocol::appendNumber(out, quint32(std::max(0, limit.height())));
    out.append(path.toUtf8());
    return out;
}

// The request, or nothing when it breaks the rules (a size out of range, no path, a path too
// long).
inline std::optional<Request> parse(QByteArrayView body)
{
    if (body.size() <= 8 || body.size() > 8 + RenderProtocol::maxPathBytes)
        return std::nullopt;
    const quint32 width = RenderProtocol::numberAt(body, 0);
    const quint32 height = RenderProtocol::numberAt(body, 4);
    if (width < 1 || height < 1 || width > quint32(maxSide) || height > quint32(maxSide))
        return std::nullopt;
    return Request { QSize(int(width), int(height)), QString::fromUtf8(body.sliced(8)) };
}

// The pixels frame of a frame, in the picture kind's layout (PictureRequest.h): width,
// height, the video's own size (not known once scaled: 0 x 0), rgb32, then the rows.
inline QByteArray pixelsFrame(const QImage& frame)
{
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    const qsizetype row = qsizetype(image.width()) * 4;
    QByteArray body;
    body.reserve(PictureRequest::pixelsHead + row * image.height());
    RenderProtocol::appendNumber(body, quint32(image.width()));
    RenderProtocol::appendNumber(body, quint32(image.height()));
    RenderProtocol::appendNumber(body, 0);
    RenderProtocol::appendNumber(body, 0);
    RenderProtocol::appendNumber(body, quint32(PictureRequest::Layout::rgb32));
    for (int y = 0; y < image.height(); ++y)
        body.append(reinterpret_cast<const char*>(image.constScanLine(y)), row);
    return RenderProtocol::frame(RenderProtocol::Tag::pixels, body);
}

// The largest pixels answer to a request for limit.
inline qint64 maxAnswerBytes(QSize limit)
{
    return RenderProtocol::headerSize + PictureRequest::pixelsHead
        + qint64(limit.width()) * limit.height() * 4;
}

// The frame a pixels body holds, or a null image when it does not add up: a side of 0 or over
// the limit asked for, a layout other than opaque rgb32, or a byte count other than
// width x height x 4.
inline QImage frameOf(QByteArrayView body, QSize limit)
{
    if (body.size() < PictureRequest::pixelsHead)
        return {};
    const quint32 width = RenderProtocol::numberAt(body, 0);
    const quint32 height = RenderProtocol::numberAt(body, 4);
    const quint32 layout = RenderProtocol::numberAt(body, 16);
    if (width < 1 || height < 1 || width > quint32(limit.width())
        || height > quint32(limit.height()) || layout != quint32(PictureRequest::Layout::rgb32)
        || body.size() != PictureRequest::pixelsHead + qint64(width) * height * 4)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const qsizetype row = qsizetype(width) * 4;
    for (int y = 0; y < int(height); ++y)
        std::memcpy(
            image.scanLine(y), body.data() + PictureRequest::pixelsHead + row * y, size_t(row));
    return image;
}

} // namespace VideoFrameRequest
