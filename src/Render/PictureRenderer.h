#pragma once

#include "Render/DecodedPicture.h"
#include "Render/PictureFailure.h"
#include "Render/PictureRequest.h"
#include "Render/RenderCancel.h"
#include "Render/RenderLimits.h"
#include "Utils/Result.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// Pictures of every format, decoded by the renderer (ConfinedRenderer; the program itself never
// decodes one it did not draw). Each call blocks until the renderer answers or gives up, so it
// runs on worker threads only. Every answer is checked: its sizes within what was asked, the
// pixel count equal to width times height, the layout one of two.
class PictureRenderer
{
public:
    struct Options
    {
        // When valid, the picture comes back scaled down (aspect ratio kept, never enlarged)
        // to fit within this size (Qt::KeepAspectRatio) or to just cover it
        // (Qt::KeepAspectRatioByExpanding).
        QSize scaledTo;
        Qt::AspectRatioMode scaleMode = Qt::KeepAspectRatio;
        // A picture of more pixels than this (after the box) comes back scaled down to it.
        qint64 maxPixels = defaultMaxPixels;
    };
    // 128 MiB of pixels at most in the program for one picture.
    static constexpr qint64 defaultMaxPixels = 32'000'000;

    // The picture in a file, or in bytes.
    static Result<DecodedPicture, PictureFailure> decodeFile(
        const QString& path, const Options& options, const RenderCancel& cancel = RenderCancel());
    static Result<DecodedPicture, PictureFailure> decode(const QByteArray& bytes,
        const Options& options, const RenderCancel& cancel = RenderCancel());

    // A copied picture, to keep: its PNG encoding and its size. A copied PNG that decodes is kept
    // as its copied bytes (up to its end chunk) rather than encoded again.
    struct Kept
    {
        QByteArray png;
        QSize size;
    };
    static Result<Kept, PictureFailure> keep(
        const QByteArray& copied, const RenderCancel& cancel = RenderCancel());

    // What one picture may cost the renderer: shown, and kept at capture. A keep is bounded by
    // its processor time; its caller cancels it once the copy is no longer wanted.
    static RenderLimits showLimits();
    static RenderLimits keepLimits();

    // Has a renderer started for pictures, so that the first copy finds one warm.
    static void warmUp();
};
