#include "Render/VideoPlaybackClient.h"

#include "Support/RunUntil.h"
#include "Support/StandInRenderer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The program's side of a playback session against stand-in renderers (VELLISENT_RENDERER) that
// answer as a decoder taken over by a crafted file might: every size and kind the renderer
// states is checked before the program takes it, and a renderer that breaks the exchange is
// ended with a reason, never believed.

namespace {

// Reads the session's start request, writes what the case says, then waits to be killed.
constexpr char kStandIn[] = R"(#!/usr/bin/env python3
import struct, sys
def number(*values):
    return b''.join(struct.pack('<I', v) for v in values)
def frame(tag, body=b'', id=None):
    return number(5 + len(body)) + tag + number(session if id is None else id) + body
out = sys.stdout.buffer
header = sys.stdin.buffer.read(9)
session = struct.unpack('<I', header[5:9])[0]
sys.stdin.buffer.read(struct.unpack('<I', header[:4])[0] - 5)
%1
out.flush()
sys.stdin.buffer.read()
)";

const QString kPlaying = QStringLiteral("out.write(frame(b'L', number(2000, 0)))");

struct Case
{
    const char* name;
    QString answers;
    // The frame size that must arrive; empty when the session must fail.
    QSize frame;
    QString reason = {};
};

} // namespace

TEST(VideoPlaybackClientTest, EverythingTheRendererSaysIsCheckedBeforeItIsTaken)
{
    QTemporaryDir dir;
    const Case cases[] = {
        { "a frame at its time",
            kPlaying + "\nout.write(frame(b'W', number(500, 4, 3) + b'\\x40' * 48))", QSize(4, 3) },
        { "a frame over the largest size, declared in its header alone",
            kPlaying
                + "\nout.write(number(17 + 16000 * 16000 * 4) + b'W' + number(session, 0, 16000, "
                  "16000))",
            {} },
        { "a frame larger than the view's limit on one side",
            kPlaying + "\nout.write(frame(b'W', number(0, 1921, 1) + b'\\0' * 1921 * 4))", {} },
        { "a frame shorter than its size",
            kPlaying + "\nout.write(frame(b'W', number(0, 4, 3) + b'\\0' * 10))", {} },
        { "a frame before the file is open",
            QStringLiteral("out.write(frame(b'W', number(0, 4, 3) + b'\\0' * 48))"), {} },
        { "a frame of another session",
            kPlaying + "\nout.write(frame(b'W', number(500, 4, 3) + b'\\x40' * 48, session + 1))",
            {} },
        { "a frame under no session's id",
            QStringLiteral("out.write(frame(b'L', number(2000, 0), 0))"), {} },
        { "an answer of a kind the session does not know", kPlaying + "\nout.write(frame(b'Z'))",
            {} },
        { "sound cut in the middle of a sample", kPlaying + "\nout.write(frame(b'A', b'\\0' * 3))",
            {} },
        { "a failure in the decoder's words",
            QStringLiteral("out.write(frame(b'F', b'\\x01' + b'broken stream'))"), {},
            QStringLiteral("broken stream") },
        { "a renderer that ends", QStringLiteral("sys.exit(0)"), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(useStandInRenderer(dir.filePath(QString::fromLatin1(c.name).replace(' ', '-')),
            QString::fromLatin1(kStandIn).arg(c.answers)));

        VideoPlaybackClient session(QStringLiteral("/dev/null"), QSize(640, 480));
        QSize arrived;
        QObject::connect(&session, &VideoPlaybackClient::frameArrived, &session,
            [&](const QImage& frame) { arrived = frame.size(); });
        ASSERT_TRUE(runUntil(
            [&] {
                return session.state() == VideoPlaybackClient::State::failed || arrived.isValid();
            },
            10000));
        if (c.frame.isValid()) {
            EXPECT_EQ(arrived, c.frame);
            EXPECT_EQ(session.position(), 500);
            EXPECT_EQ(session.duration(), 2000);
            EXPECT_EQ(session.state(), VideoPlaybackClient::State::paused);
        } else {
            EXPECT_EQ(session.state(), VideoPlaybackClient::State::failed);
            EXPECT_FALSE(arrived.isValid());
            EXPECT_FALSE(session.failure().isEmpty());
            if (!c.reason.isEmpty()) {
                EXPECT_EQ(session.failure(), c.reason);
            }
        }
    }
    qunsetenv("VELLISENT_RENDERER");
}
