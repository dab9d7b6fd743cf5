#pragma once

#include "Render/RenderCancel.h"

#include <QImage>
#include <QSize>
#include <QString>

// A video file's first frame, read by the renderer (VideoFrameRequest.h): the program never
// demuxes or decodes a video itself. Blocking: call it from a worker thread, never the GUI
// thread. The frame the renderer sends is checked against the size asked for before it becomes
// an image; a request that is cancelled (the preview that asked is gone) kills its renderer.
namespace VideoFrameClient {

struct Frame
{
    // Opaque RGB32, within the limit asked for; null when the video could not be read.
    QImage image;
    // Why there is no image, as a sentence; empty on success.
    QString failure;
};

Frame read(const QString& path, QSize limit, const RenderCancel& cancel = RenderCancel());

} // namespace VideoFrameClient
