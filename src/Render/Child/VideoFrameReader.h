#pragma once

#include "Render/VideoFrameRequest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>

// Reads the first frame of a video file with GStreamer, in the renderer only: demuxing and
// decoding an untrusted file can take as long and as much memory as the file makes it, which
// the renderer's limits bound. The frame comes scaled down to fit within `limit` (aspect ratio
// kept), so a 4K or 8K video hands the program no more than a picture of the pane's size. The
// read gives up after `timeLimit`; a read no longer wanted ends with the renderer.
namespace VideoFrameReader {

struct Frame
{
    QImage image;
    // Why there is no image (the decoder's own words where it gave any); empty on success.
    QString failure;
};

inline constexpr QSize defaultLimit = VideoFrameRequest::defaultLimit;
inline constexpr std::chrono::milliseconds defaultTimeLimit { VideoFrameRequest::readLimitMs };

Frame read(const QString& path, QSize limit = defaultLimit,
    std::chrono::milliseconds timeLimit = defaultTimeLimit);

} // namespace VideoFrameReader

// The renderer's videoFrame request (VideoFrameRequest.h): the frame as pixels, or a failure
// whose text is the reader's reason.
QByteArray handleVideoFrame(QByteArrayView body);
