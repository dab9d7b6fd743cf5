#pragma once

#include "Render/RenderProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>

#include <algorithm>
#include <optional>

// A video played in the renderer: the program hands the file over as the renderer's descriptor
// 3 and asks for a playback session with the largest frame it wants; from then on the renderer
// serves that session alone, until the program kills it. The program sends control frames
// (play, pause, seek, sound on or off, a new view size, frames painted); the renderer answers
// with playing (once the file is open, and again when the duration becomes known), movie frames,
// sound and ended. A movie frame goes out only while fewer than framesInFlight are unpainted, so
// a renderer decoding faster than the program paints waits instead of filling the pipe or the
// program's memory.
//   playback  largest width, largest height
//   control   command (one byte), two numbers: seek's milliseconds; viewSize's width and
//             height; painted's count of frames
//   playing   duration in milliseconds (0 when unknown), 1 when the file has sound, else 0
//   movie     time in milliseconds, width, height, then height rows of width RGB32 pixels
//   sound     interleaved signed 16-bit little-endian samples, channels x sampleRate a second
//   ended     (empty)
namespace VideoPlaybackProtocol {

// A frame is never larger than this on a side, whatever the view.
constexpr int maxSide = 1920;
constexpr int framesInFlight = 2;
constexpr int sampleRate = 48000;
constexpr int channels = 2;
// One sound frame carries at most this much; the renderer's buffers are far smaller.
constexpr qsizetype maxSoundBytes = 1024 * 1024;
constexpr qsizetype movieHead = RenderProtocol::headerSize + 12;
constexpr qsizetype maxMovieBody
    = movieHead - RenderProtocol::headerSize + qsizetype(maxSide) * maxSide * 4;

enum class Command : quint8 {
    play = 1,
    pause = 2,
    seek = 3,
    soundOn = 4,
    soundOff = 5,
    viewSize = 6,
    painted = 7,
};

struct Control
{
    Command command = Command::pause;
    quint32 first = 0;
    quint32 second = 0;
};

// A view's size as a frame limit: at least one pixel, at most maxSide, on each side.
inline QSize frameLimit(QSize view)
{
    return { std::clamp(view.width(), 1, maxSide), std::clamp(view.height(), 1, maxSide) };
}

inline QByteArray start(QSize limit)
{
    const QSize bounded = frameLimit(limit);
    QByteArray body;
    RenderProtocol::appendNumber(body, quint32(bounded.width()));
    RenderProtocol::appendNumber(body, quint32(bounded.height()));
    return RenderProtocol::frame(RenderProtocol::Tag::playback, body);
}

// The largest frame a session was asked for, or nothing when the body breaks the rules.
inline std::optional<QSize> parseStart(QByteArrayView body)
{
    if (body.size() != 8)
        return std::nullopt;
    const quint32 width = RenderProtocol::numberAt(body, 0);
    const quint32 height = RenderProtocol::numberAt(body, 4);
    if (width < 1 || height < 1 || width > quint32(maxSide) || height > quint32(maxSide))
        return std::nullopt;
    return QSize(int(width), int(height));
}

inline QByteArray control(Command command, quint32 first = 0, quint32 second = 0)
{
    QByteArray body(1, char(command));
    RenderProtocol::appendNumber(body, first);
    RenderProtocol::appendNumber(body, second);
    return RenderProtocol::frame(RenderProtocol::Tag::control, body);
}

inline std::optional<Control> parseControl(QByteArrayView body)
{
    if (body.size() != 9)
        return std::nullopt;
    const auto command = Command(quint8(body.at(0)));
    if (quint8(command) < quint8(Command::play) || quint8(command) > quint8(Command::painted))
        return std::nullopt;
    return Control { command, RenderProtocol::numberAt(body, 1),
        RenderProtocol::numberAt(body, 5) };
}

} // namespace VideoPlaybackProtocol
