/*
 * Checks the video-frame exchange from both ends. VideoFrameRequest::body and parse carry a path
 * and a size limit to the renderer, and pixelsFrame encodes a frame back. frameOf turns an
 * answer's body into a QImage only when its sides are non-zero and within the limit, its layout is
 * rgb32, and exactly width × height × 4 bytes follow; otherwise it returns a null image.
 */
#include "Render/VideoFrameRequest.h"

#include <gtest/gtest.h>

// The program takes a frame from the renderer only when it adds up: no side over what it asked
// for, exactly width x height x 4 bytes.

namespace {

QByteArray pixelsBody(quint32 width, quint32 height, qsizetype bytes,
    PictureRequest::Layout layout = PictureRequest::Layout::rgb32)
{
    QByteArray body;
    // The body starts with five numbers (width, height, two zeros and the layout), followed by the
    // pixel bytes.
    for (const quint32 number : { width, height, 0u, 0u, quint32(layout) })
        RenderProtocol::appendNumber(body, number);
    body.append(QByteArray(bytes, '\x7f'));
    return body;
}

} // namespace

TEST(VideoFrameRequestTest, AFrameIsTakenOnlyWithinTheLimitAndWhole)
{
    const QSize limit(1920, 1920);
    struct Case
    {
        const char* name;
        QByteArray body;
        QSize expected; // empty: refused
    };
    // Worked: 320 × 240 × 4 is 307,200 bytes, a row short is 305,920, and a byte over is 307,201.
    // 65536 × 65536 × 4 is 2^34, which wraps to 0 in 32 bits and so matches the empty pixel data.
    const Case cases[] = {
        { "a frame within the limit", pixelsBody(320, 240, 320 * 240 * 4), QSize(320, 240) },
        { "the limit itself", pixelsBody(1920, 1920, 1920 * 1920 * 4), QSize(1920, 1920) },
        { "wider than asked", pixelsBody(1921, 10, 1921 * 10 * 4), {} },
        { "taller than asked", pixelsBody(10, 8192, 10 * 8192 * 4), {} },
        { "a side of nothing", pixelsBody(0, 240, 0), {} },
        { "a row short", pixelsBody(320, 240, 320 * 239 * 4), {} },
        { "a byte over", pixelsBody(320, 240, 320 * 240 * 4 + 1), {} },
        { "sides whose product wraps", pixelsBody(65536, 65536, 0), {} },
        { "with transparency",
            pixelsBody(320, 240, 320 * 240 * 4, PictureRequest::Layout::argb32Premultiplied), {} },
        { "no sizes at all", QByteArray(19, '\0'), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage frame = VideoFrameRequest::frameOf(c.body, limit);
        // A null image is the only sign of refusal, so nullness is checked first and the size only
        // for accepted frames.
        EXPECT_EQ(frame.isNull(), c.expected.isEmpty());
        if (!frame.isNull()) {
            EXPECT_EQ(frame.size(), c.expected);
        }
    }
}

TEST(VideoFrameRequestTest, TheRendererReadsBackWhatTheProgramAskedAndRefusesTheRest)
{
    const auto asked = VideoFrameRequest::parse(
        VideoFrameRequest::body(QStringLiteral("/tmp/été.mp4"), { 640, 480 }));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->path, QStringLiteral("/tmp/été.mp4"));
    EXPECT_EQ(asked->limit, QSize(640, 480));

    // A zero side, or a side one past maxSide, is refused when read back, as is an empty path.
    for (const QSize limit :
        { QSize(0, 480), QSize(640, 0), QSize(VideoFrameRequest::maxSide + 1, 480) })
        EXPECT_FALSE(
            VideoFrameRequest::parse(VideoFrameRequest::body(QStringLiteral("/a.mp4"), limit)))
            << limit.width() << "x" << limit.height();
    EXPECT_FALSE(VideoFrameRequest::parse(VideoFrameRequest::body(QString(), { 640, 480 })));

    // What the renderer sends back of a frame is what the program takes in.
    QImage frame(33, 17, QImage::Format_RGB32);
    frame.fill(QColor(12, 34, 56));
    const QByteArray answer = VideoFrameRequest::pixelsFrame(frame);
    const QImage back
        = VideoFrameRequest::frameOf(answer.mid(RenderProtocol::headerSize), { 33, 17 });
    EXPECT_EQ(back, frame);
    // The encoded answer must fit within the answer cap the program derives from the same limit.
    EXPECT_LE(answer.size(), VideoFrameRequest::maxAnswerBytes({ 33, 17 }));
}
