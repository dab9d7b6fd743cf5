#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>

// Reads the first frame of a video file with GStreamer, on the calling thread: a preview
// worker, never the GUI thread, since demuxing and decoding an untrusted file can take as long
// as the file makes it. The frame comes scaled down to fit within `limit` (aspect ratio kept),
// so a 4K or 8K video costs no more memory than a picture of the pane's size. The read gives up
// after `timeLimit`, or soon after `cancelled` turns true (the preview that asked is gone).
namespace VideoFrameReader {

struct Frame
{
    QImage image;
    // Why there is no image (the decoder's own words where it gave any); empty on success.
    QString failure;
};

inline constexpr QSize defaultLimit { 1920, 1920 };
inline constexpr std::chrono::milliseconds defaultTimeLimit { 10000 };

Frame read(const QString& path, QSize limit = defaultLimit,
    std::chrono::milliseconds timeLimit = defaultTimeLimit,
    const std::atomic_bool* cancelled = nullptr);

} // namespace VideoFrameReader
