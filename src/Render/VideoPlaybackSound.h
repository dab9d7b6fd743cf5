#pragma once

#include <QByteArray>

#include <memory>

// Plays a video's sound for the player: interleaved 16-bit stereo at 48 kHz, as the renderer
// decoded it, written to the sound server (PulseAudio's simple API) on a thread of its own, so
// the GUI thread never waits for the server. The library is loaded only when the first samples
// come, so a player whose sound stays off loads nothing. Without a sound server (or the
// library) the samples are dropped, and the program says so once. At most about a second
// waits to be played; older samples make room for newer ones.
class VideoPlaybackSound
{
public:
    VideoPlaybackSound();
    // Lets the thread end by itself; nothing here waits for the server.
    ~VideoPlaybackSound();
    VideoPlaybackSound(const VideoPlaybackSound&) = delete;
    VideoPlaybackSound& operator=(const VideoPlaybackSound&) = delete;

    void play(const QByteArray& samples);
    // Drops what waits to be played (a pause, a seek, the sound turned off).
    void clear();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
