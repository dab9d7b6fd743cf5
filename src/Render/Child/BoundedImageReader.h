#pragma once

#include "Render/PictureRequest.h"
#include "Utils/Result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Why a picture did not decode.
struct ImageDecodeError
{
    enum class Reason {
        // Not a picture, or a damaged one (truncated, bad checksums of its pixel data, an
        // unknown format).
        unreadable,
        // Over one of the decoder's limits: more pixels than kMaxPixels, a side longer than
        // kMaxSide, more input than kMaxInputBytes, a progressive JPEG of more scans or
        // coefficients than PictureRequest allows. Nothing of its size was allocated.
        tooLarge,
        // One block of metadata longer than kMaxMetadataBytes.
        metadataTooLarge,
    };
    Reason reason = Reason::unreadable;
    // The size the picture declares, when its header was read (invalid otherwise).
    QSize declaredSize;

    bool operator==(const ImageDecodeError&) const = default;
};

// The one way pictures are decoded, wherever they come from (a copy being captured, a payload or
// copied file in the preview, the row's thumbnail, the picture window, text recognition); it
// runs in the renderer only, which bounds its time and memory on top of the limits here. A few
// hundred bytes can declare gigabytes of pixels or of metadata; every allocation the decode makes
// is bounded before it is made, so the most one decode holds is the pixel buffer of a picture at
// kMaxPixels, plus a few megabytes:
//   - PNG is decoded with libpng directly, held to libpng's own limits (sides, chunk cache, chunk
//     allocations), with every ancillary chunk but transparency skipped unread; a chunk that
//     declares more than kMaxMetadataBytes refuses the picture before libpng reads a byte.
//   - HEIC/HEIF with libheif, its declared size checked before a pixel is decoded.
//   - JPEG: its markers are walked first, so that a progressive picture of more scans than
//     PictureRequest::maxJpegScans, or whose coefficients would need more than
//     PictureRequest::maxProgressiveJpegCoefficientBytes, is refused before it is decoded.
//   - Everything else through Qt's image plugins, the declared size checked first and the
//     input capped at kMaxInputBytes, under QImageReader's allocation limit.
// Orientation stored with the picture (EXIF, HEIF transformations) is applied. Safe to use from
// any thread; it blocks for as long as the decode takes, so never call it on the GUI thread.
class BoundedImageReader
{
public:
    static constexpr qint64 kMaxPixels = PictureRequest::maxPixels;
    static constexpr int kMaxSide = PictureRequest::maxSide;
    static constexpr qint64 kMaxInputBytes = PictureRequest::maxInputBytes;
    static constexpr qint64 kMaxMetadataBytes = PictureRequest::maxMetadataBytes;

    struct Options
    {
        // When valid, the picture comes back scaled down (aspect ratio kept, never enlarged)
        // to fit within this size (Qt::KeepAspectRatio) or to just cover it
        // (Qt::KeepAspectRatioByExpanding).
        QSize scaledTo;
        Qt::AspectRatioMode scaleMode = Qt::KeepAspectRatio;
        // A lower pixel limit than kMaxPixels (never a higher one).
        qint64 maxPixels = kMaxPixels;
    };

    static Result<QImage, ImageDecodeError> decode(const QByteArray& bytes, const Options& options);
    static Result<QImage, ImageDecodeError> decode(const QByteArray& bytes)
    {
        return decode(bytes, Options());
    }
    static Result<QImage, ImageDecodeError> decodeFile(const QString& path, const Options& options);
    static Result<QImage, ImageDecodeError> decodeFile(const QString& path)
    {
        return decodeFile(path, Options());
    }

    // A PNG decoded as decode() would, under the same limits and with the same refusals, but
    // row after row into one row's buffer, so that no pixel buffer of the picture's size is ever
    // made: for a PNG that is kept as it is, where the decode is only the proof that it reads.
    // bytes that do not start like a PNG are unreadable.
    struct CheckedPng
    {
        QSize size;
        // How many of the bytes the PNG takes, through its end chunk; whatever follows is no part
        // of the picture.
        qsizetype length = 0;
    };
    static Result<CheckedPng, ImageDecodeError> checkPng(const QByteArray& bytes);

    // Whether bytes start like a HEIF container (HEIC, AVIF) that libheif reads.
    static bool isHeif(const QByteArray& bytes);
    static bool isPng(const QByteArray& bytes);
};
