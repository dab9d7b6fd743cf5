#pragma once

#include "Render/RenderProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <deque>
#include <functional>
#include <optional>
#include <span>

// The program's one reader of what a renderer writes: it takes the bytes as they arrive, in
// whatever pieces the pipe gives, and hands out whole frames. A frame's length is checked against
// its kind's cap as soon as its head is in, before a byte of its body is kept, so a renderer that
// announces a giant answer costs nothing; once the stream breaks the rules the reader takes
// nothing more and the renderer is to be ended.
class RenderFrameReader
{
public:
    struct Frame
    {
        RenderProtocol::Tag tag = RenderProtocol::Tag::failure;
        quint32 id = 0;
        QByteArray body;
    };

    // The longest body a frame of this kind may have; a negative cap refuses the kind.
    using Caps = std::function<qint64(RenderProtocol::Tag)>;

    explicit RenderFrameReader(Caps caps);

    // Where the next bytes go: what is left of the current frame's head or body, never more,
    // so that a read into it lands in place and never takes the next frame's bytes. Empty once
    // broken.
    std::span<char> room();
    // count bytes were put into room(). False once the stream is broken: a length too short to
    // hold a head, or a body over its kind's cap.
    bool advance(qsizetype count);
    // Copies bytes in, however many frames they hold or end inside; false once broken.
    bool feed(QByteArrayView bytes);

    // The oldest whole frame not yet taken.
    std::optional<Frame> take();

    // Opaque RGB32 rows of width pixels in a frame's body from offset on, as an image that keeps
    // the body's memory instead of a copy (a page or a movie frame is megabytes); a null image
    // when the body does not hold exactly height such rows.
    static QImage rgb32Image(QByteArray body, qsizetype offset, int width, int height);

    bool broken() const { return m_broken; }
    // Part of a frame is held: where the stream ends, its last frame was cut short.
    bool midFrame() const { return m_headRead > 0; }

private:
    void startBody();

    Caps m_caps;
    char m_head[RenderProtocol::headerSize] {};
    qsizetype m_headRead = 0;
    Frame m_current;
    qsizetype m_bodyRead = 0;
    std::deque<Frame> m_whole;
    bool m_broken = false;
};
