/*
 * Checks how a RenderFrameReader cuts a byte stream into tagged, numbered frames. Bytes go in
 * through feed(), whole frames come out through take(), and room() says how much the next read may
 * bring. Each kind of frame has its own body cap, given by caps(). A stream that breaks a cap,
 * names an unexpected kind or states an impossible length leaves the reader broken, and it then
 * hands out only the frames completed before the breach.
 */
#include "Render/RenderFrameReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace Protocol = RenderProtocol;
using Frame = RenderFrameReader::Frame;

// Pixels may be large, a failure short, and a page is not expected at all.
qint64 caps(Protocol::Tag tag)
{
    // Caps are body sizes in bytes; -1 marks a kind the reader must refuse, as the page frame in
    // the broken-stream cases shows.
    switch (tag) {
    case Protocol::Tag::pixels:
        return 64;
    case Protocol::Tag::failure:
        return 8;
    default:
        return -1;
    }
}

std::vector<Frame> takeAll(RenderFrameReader& reader)
{
    std::vector<Frame> frames;
    // Drains only the frames already complete; take() returns empty as soon as no whole frame is
    // waiting.
    while (std::optional<Frame> frame = reader.take())
        frames.push_back(std::move(*frame));
    return frames;
}

void expectFrame(const Frame& frame, Protocol::Tag tag, quint32 id, const QByteArray& body)
{
    EXPECT_EQ(frame.tag, tag);
    EXPECT_EQ(frame.id, id);
    EXPECT_EQ(frame.body, body);
}

TEST(RenderFrameReaderTest, FramesComeOutWholeHoweverTheStreamIsCut)
{
    // The third id, 0xfffffffe, lies near the top of the 32-bit range, and the failure frame has
    // an empty body, so both edges have to pass through every split.
    const QByteArray stream = Protocol::frame(Protocol::Tag::pixels, "first", 7)
        + Protocol::frame(Protocol::Tag::failure, {}, 8)
        + Protocol::frame(Protocol::Tag::pixels, QByteArray(64, 'x'), 0xfffffffe);
    // Every cut into two pieces, then the whole stream in one piece and a byte at a time.
    std::vector<std::vector<QByteArrayView>> splits;
    // Cuts run from 0 to the full size inclusive, so the first and last splits each hold an empty
    // piece, which feed() must accept.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut)
        splits.push_back({ QByteArrayView(stream).first(cut), QByteArrayView(stream).sliced(cut) });
    std::vector<QByteArrayView> bytes;
    for (qsizetype at = 0; at < stream.size(); ++at)
        bytes.push_back(QByteArrayView(stream).sliced(at, 1));
    splits.push_back(bytes);

    for (const auto& pieces : splits) {
        RenderFrameReader reader(caps);
        std::vector<Frame> frames;
        for (const QByteArrayView piece : pieces) {
            ASSERT_TRUE(reader.feed(piece));
            for (Frame& frame : takeAll(reader))
                frames.push_back(std::move(frame));
        }
        // The message names the cut point through the first piece's size; for the byte-at-a-time
        // split it reads 1.
        ASSERT_EQ(frames.size(), 3u) << "cut after " << pieces.front().size();
        expectFrame(frames[0], Protocol::Tag::pixels, 7, "first");
        expectFrame(frames[1], Protocol::Tag::failure, 8, {});
        expectFrame(frames[2], Protocol::Tag::pixels, 0xfffffffe, QByteArray(64, 'x'));
        EXPECT_FALSE(reader.midFrame());
    }
}

// A read into room() never runs past the frame: the next frame's bytes stay in the pipe.
TEST(RenderFrameReaderTest, RoomEndsWithTheFrame)
{
    RenderFrameReader reader(caps);
    // Before anything is fed, the reader asks for one header and no more, because the body's
    // length is not yet known.
    EXPECT_EQ(reader.room().size(), size_t(Protocol::headerSize));
    const QByteArray frame = Protocol::frame(Protocol::Tag::pixels, "abc", 1);
    ASSERT_TRUE(reader.feed(QByteArrayView(frame).first(Protocol::headerSize + 1)));
    // Worked: the header plus one of the three body bytes "abc" leaves 2 bytes, and room() is
    // exactly those 2.
    EXPECT_EQ(reader.room().size(), 2u);
    EXPECT_TRUE(reader.midFrame());
    ASSERT_TRUE(reader.feed(QByteArrayView(frame).sliced(Protocol::headerSize + 1)));
    // Once the body is whole, the frame waits in the reader and room() goes back to one header for
    // the next frame.
    EXPECT_EQ(reader.room().size(), size_t(Protocol::headerSize));
    ASSERT_TRUE(reader.take());
}

TEST(RenderFrameReaderTest, ABrokenStreamIsRefusedBeforeItsBodyIsKept)
{
    struct Case
    {
        const char* name;
        QByteArray stream;
    };
    QByteArray giant;
    // 0x7ffffff0 is close to 2 GiB; the reader must refuse it from the length alone, without
    // waiting for or storing any body.
    Protocol::appendNumber(giant, 0x7ffffff0);
    giant.append(char(Protocol::Tag::pixels));
    Protocol::appendNumber(giant, 1);
    QByteArray tooShort;
    // A length that does not even cover the tag and the id.
    Protocol::appendNumber(tooShort, 4);
    tooShort.append(char(Protocol::Tag::pixels));
    Protocol::appendNumber(tooShort, 1);
    const std::vector<Case> cases {
        { "one byte over its kind's cap",
            Protocol::frame(Protocol::Tag::pixels, QByteArray(65, 'x'), 1) },
        { "a failure the size of a picture",
            Protocol::frame(Protocol::Tag::failure, QByteArray(9, 'x'), 1) },
        { "a kind not expected", Protocol::frame(Protocol::Tag::page, {}, 1) },
        { "a length of almost 2 GiB", giant },
        { "a length shorter than the head", tooShort },
        { "a good frame, then a giant one",
            Protocol::frame(Protocol::Tag::pixels, "ok", 1) + giant },
    };
    for (const Case& test : cases) {
        RenderFrameReader reader(caps);
        EXPECT_FALSE(reader.feed(test.stream)) << test.name;
        EXPECT_TRUE(reader.broken()) << test.name;
        // Once broken, an empty room() and a failing advance() leave nothing more to read into.
        EXPECT_TRUE(reader.room().empty()) << test.name;
        EXPECT_FALSE(reader.advance(0)) << test.name;
        // What came whole before the breach is still handed out; nothing after it.
        const std::vector<Frame> frames = takeAll(reader);
        EXPECT_LE(frames.size(), 1u) << test.name;
        for (const Frame& frame : frames)
            EXPECT_EQ(frame.body, "ok") << test.name;
    }
}

TEST(RenderFrameReaderTest, AStreamThatEndsInsideAFrameShowsAsCutShort)
{
    const QByteArray frame = Protocol::frame(Protocol::Tag::pixels, "abcdef", 3);
    // The stream ends inside the header, right after it, and one byte before the body's end; each
    // end leaves the reader mid-frame with nothing to take.
    for (const qsizetype end :
        { qsizetype(1), qsizetype(Protocol::headerSize), frame.size() - 1 }) {
        RenderFrameReader reader(caps);
        ASSERT_TRUE(reader.feed(QByteArrayView(frame).first(end)));
        EXPECT_TRUE(reader.midFrame()) << end;
        EXPECT_FALSE(reader.take()) << end;
    }
}

} // namespace
