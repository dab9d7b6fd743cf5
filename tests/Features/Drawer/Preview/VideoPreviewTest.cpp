#include "Features/Drawer/Preview/VideoPreview.h"

#include "Features/Drawer/Preview/FileInfoCard.h"
#include "Features/Drawer/Preview/VideoPlayerView.h"
#include "Render/VideoPlaybackClient.h"
#include "Support/DistinctColours.h"
#include "Support/HostileMedia.h"
#include "Support/PeakMemory.h"
#include "Support/ProcessTable.h"
#include "Support/RealInput.h"
#include "Support/RunUntil.h"
#include "Support/StallMeter.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes a fixture with a command-line tool (the test waits for it; nothing of the program runs
// meanwhile).
QString make(const QTemporaryDir& dir, const QString& name, const QString& tool, QStringList args)
{
    const QString path = dir.filePath(name);
    for (QString& arg : args)
        arg.replace(QStringLiteral("OUT"), path);
    QProcess process;
    process.start(tool, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << qPrintable(tool);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(path)) << qPrintable(path);
    return path;
}

QString ffmpeg(const QTemporaryDir& dir, const QString& name, const QString& args)
{
    return make(dir, name, QStringLiteral("ffmpeg"),
        QStringList { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y") }
            + args.split(QLatin1Char(' ')) + QStringList { QStringLiteral("OUT") });
}

FileInfoCard::Facts factsFor(const QString& path)
{
    FileInfoCard::Facts facts;
    facts.name = QFileInfo(path).fileName();
    facts.typeName = QStringLiteral("Video");
    return facts;
}

// Shows the preview and waits until it has settled. With a meter, counts the GUI thread's turns
// while the preview says it is reading.
std::unique_ptr<VideoPreview> settledPreview(
    const QString& path, bool interactive, StallMeter* meter = nullptr)
{
    auto preview = std::make_unique<VideoPreview>(path, factsFor(path), interactive);
    if (meter)
        meter->watch([&] { return preview->state() == VideoPreview::State::reading; });
    preview->resize(480, 320);
    preview->show();
    EXPECT_TRUE(runUntil([&] { return preview->state() != VideoPreview::State::reading; }, 20000));
    if (meter)
        meter->stopWatching();
    return preview;
}

} // namespace

TEST(VideoPreviewTest, FirstFramesAreReadInTheRendererAndUndecodableFilesTellWhy)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QString path;
        // Expected frame size; empty when the card must show.
        QSize frame;
        QString reason;
        // A frame of one colour.
        bool plain = false;
    };
    const QString huge = dir.filePath(QStringLiteral("huge.mp4"));
    ASSERT_TRUE(HostileMedia::writeHugeFrameVideo(huge));
    const QString garbage = dir.filePath(QStringLiteral("garbage.mov"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024, '\x5a'));
    }
    const Case cases[] = {
        { "H.264 in mp4, made by ffmpeg",
            ffmpeg(dir, QStringLiteral("clip.mp4"),
                QStringLiteral(
                    "-f lavfi -i testsrc=duration=2:size=320x240:rate=25 -pix_fmt yuv420p")),
            QSize(320, 240), {} },
        { "VP8 in webm, made by GStreamer's test source",
            make(dir, QStringLiteral("clip.webm"), QStringLiteral("gst-launch-1.0"),
                { "-q", "videotestsrc", "num-buffers=50", "pattern=smpte", "!",
                    "video/x-raw,width=320,height=240,framerate=25/1", "!", "vp8enc", "!",
                    "webmmux", "!", "filesink", "location=OUT" }),
            QSize(320, 240), {} },
        { "AV1 in mkv",
            ffmpeg(dir, QStringLiteral("av1.mkv"),
                QStringLiteral("-f lavfi -i testsrc=duration=0.4:size=320x240:rate=10 -c:v "
                               "libaom-av1 -cpu-used 8")),
            QSize(320, 240), {} },
        { "a 4K mkv comes scaled down to the limit",
            ffmpeg(dir, QStringLiteral("big.mkv"),
                QStringLiteral(
                    "-f lavfi -i testsrc=duration=0.2:size=3840x2160:rate=5 -c:v mjpeg")),
            QSize(1920, 1080), {} },
        { "sound only",
            ffmpeg(dir, QStringLiteral("sound.webm"),
                QStringLiteral("-f lavfi -i sine=duration=1 -c:a libvorbis")),
            {}, QStringLiteral("The file holds no video stream.") },
        { "not a video at all", garbage, {}, {} },
        // Decoded in the renderer, which alone pays for the decoder's frames.
        { "frames of 8192x8192 come at the limit", huge, QSize(1920, 1920), {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StallMeter meter;
        peakmemory::reset();
        const qint64 before = peakmemory::residentKiB();
        const auto preview = settledPreview(c.path, false, &meter);
        // Read in the renderer, the GUI thread turns while a frame is decoded; decoded or
        // waited for on the GUI thread, the file would be read before a single turn. A refusal
        // from a warm renderer may come before the first turn, so for those the proof is that
        // no decoder library is in this process at all.
        if (c.frame.isValid()) {
            EXPECT_GE(meter.turnsWhileUnderWay(), 1) << "the GUI thread read the video";
        }
        const std::optional<QStringList> decoders
            = ProcessTable::mappedFiles(QCoreApplication::applicationPid(),
                QRegularExpression(QStringLiteral("lib(gst|avcodec|avformat)")));
        EXPECT_TRUE(decoders && decoders->isEmpty())
            << "a video decoder was loaded into the program";
        // The frame itself (at most 1920x1920, 14 MiB) and what showing it takes, no decoder.
        EXPECT_LT(peakmemory::peakKiB() - before, 100 * 1024) << "the program decoded the video";
        if (c.frame.isValid()) {
            ASSERT_EQ(preview->state(), VideoPreview::State::frame);
            EXPECT_EQ(preview->frame().size(), c.frame);
            if (c.plain)
                continue;
            EXPECT_GT(distinctColours(preview->frame(), 4), 8) << "a real picture, not a blank";
            EXPECT_GT(distinctColours(preview->grab().toImage(), 4), 8) << "the frame is painted";
        } else {
            ASSERT_EQ(preview->state(), VideoPreview::State::card);
            const auto* card = qobject_cast<FileInfoCard*>(preview->content());
            ASSERT_TRUE(card);
            const QString note = card->note();
            EXPECT_TRUE(note.startsWith(VideoPreview::failureLine({}))) << qPrintable(note);
            EXPECT_GT(note.size(), VideoPreview::failureLine({}).size()) << "a reason is given";
            if (!c.reason.isEmpty()) {
                EXPECT_EQ(note, VideoPreview::failureLine(c.reason));
            }
        }
    }
}

TEST(VideoPreviewTest, TheWindowsPlayerStartsSilentAndStopsWhenHiddenOrTheSelectionMovesOn)
{
    using State = VideoPlaybackClient::State;
    QTemporaryDir dir;
    const QString video = ffmpeg(dir, QStringLiteral("clip.mp4"),
        QStringLiteral("-f lavfi -i testsrc=duration=2:size=320x240:rate=25 -f lavfi -i "
                       "sine=duration=2 -pix_fmt yuv420p -shortest"));
    const auto window = settledPreview(video, true);
    ASSERT_EQ(window->state(), VideoPreview::State::player);
    auto* player = qobject_cast<VideoPlayerView*>(window->content());
    ASSERT_TRUE(player);
    VideoPlaybackClient* session = player->session();
    EXPECT_FALSE(session->isSoundOn()) << "no sound until the user turns it on";
    EXPECT_EQ(player->playButton()->text(), QStringLiteral("Play"));
    ASSERT_TRUE(runUntil([&] { return session->duration() > 1500; }, 10000));
    EXPECT_EQ(session->state(), State::paused);
    EXPECT_TRUE(session->hasSound());
    EXPECT_EQ(player->timeLabel()->text(), QStringLiteral("0:00 / 0:02"));

    // Before playing, the first frame is on show; playing brings the frames in from the renderer.
    EXPECT_GT(distinctColours(player->picture()->grab().toImage(), 4), 8);
    const int before = session->framesReceived();
    QTest::mouseClick(player->playButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return session->position() > 200; }, 10000));
    ASSERT_TRUE(runUntil([&] { return session->framesReceived() > before + 2; }, 10000));
    EXPECT_GT(distinctColours(player->picture()->grab().toImage(), 4), 8);
    EXPECT_EQ(player->playButton()->text(), QStringLiteral("Pause"));
    EXPECT_FALSE(session->isSoundOn());
    // Without a sound server (as here) turning the sound on costs nothing and plays on.
    QTest::mouseClick(player->soundButton(), Qt::LeftButton);
    EXPECT_TRUE(session->isSoundOn());
    EXPECT_EQ(player->soundButton()->text(), QStringLiteral("Sound On"));
    const qint64 sounding = session->position();
    ASSERT_TRUE(runUntil([&] { return session->position() > sounding + 200; }, 10000));

    // Closing the window hides its content, and ends its renderer.
    const qint64 renderer = session->rendererProcessId();
    ASSERT_GT(renderer, 0);
    window->hide();
    EXPECT_NE(session->state(), State::playing);
    EXPECT_TRUE(runUntil([&] { return !ProcessTable::isLiving(renderer); }, 10000));

    // The pane's preview of the clip goes when the selection moves on: the window stops too.
    window->show();
    QTest::mouseClick(player->playButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return session->state() == State::playing; }, 5000));
    const int resumed = session->framesReceived();
    ASSERT_TRUE(runUntil([&] { return session->framesReceived() > resumed + 2; }, 10000));
    EXPECT_GE(session->position(), sounding) << "played on from where it stopped";
    auto pane = settledPreview(video, false);
    pane.reset();
    EXPECT_NE(session->state(), State::playing);
    EXPECT_NE(session->state(), State::failed) << qPrintable(session->failure());
}

// Frames come scaled to the picture area, never above the limit, however large the video's; and
// however slowly the program paints, the renderer waits for it instead of queueing frames.
TEST(VideoPreviewTest, FramesComeAtTheViewsSizeAndNoFasterThanTheyArePainted)
{
    QTemporaryDir dir;
    const QString video = ffmpeg(dir, QStringLiteral("big.mkv"),
        QStringLiteral("-f lavfi -i testsrc=duration=3:size=3840x2160:rate=25 -c:v mjpeg"));
    const auto window = settledPreview(video, true);
    auto* player = qobject_cast<VideoPlayerView*>(window->content());
    ASSERT_TRUE(player);
    VideoPlaybackClient* session = player->session();
    QSize largest;
    QObject::connect(session, &VideoPlaybackClient::frameArrived, player,
        [&](const QImage& frame) { largest = largest.expandedTo(frame.size()); });
    ASSERT_TRUE(runUntil([&] { return session->duration() > 0; }, 10000));

    // Hidden, the canvas paints nothing: the renderer must stop after the frames in flight.
    player->picture()->hide();
    session->play();
    ASSERT_TRUE(runUntil([&] { return session->framesReceived() >= 2; }, 10000));
    const int stalled = session->framesReceived();
    const QSize area = player->picture()->size();
    // Played in real time the three seconds would be over well before the wait ends, if the
    // renderer went on without the paints.
    EXPECT_FALSE(runUntil(
        [&] {
            return session->framesReceived() > stalled + 1
                || session->state() == VideoPlaybackClient::State::ended;
        },
        4000))
        << "the renderer ran ahead of the paints";

    player->picture()->show();
    ASSERT_TRUE(runUntil([&] { return session->framesReceived() > stalled + 10; }, 10000));
    EXPECT_LE(largest.width(), std::max(area.width(), 1920));
    const QSize shown = player->picture()->size();
    EXPECT_LE(session->position(), session->duration());
    largest = {};
    const int now = session->framesReceived();
    ASSERT_TRUE(runUntil([&] { return session->framesReceived() > now + 3; }, 10000));
    EXPECT_LE(largest.width(), shown.width());
    EXPECT_LE(largest.height(), shown.height());
    EXPECT_GT(largest.width(), shown.width() / 2) << "scaled to the area, not far below it";
}

// Played to its end, the player still seeks and plays from where the user puts it, with real
// clicks of the pointer on the seek bar and on Play.
TEST(VideoPreviewTest, AfterTheEndASeekBarClickMovesThePositionAndPlayGoesOnFromThere)
{
    using State = VideoPlaybackClient::State;
    QTemporaryDir dir;
    const QString video = ffmpeg(dir, QStringLiteral("short.mp4"),
        QStringLiteral("-f lavfi -i testsrc=duration=2:size=320x240:rate=25 -pix_fmt yuv420p"));
    const auto window = settledPreview(video, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* view = qobject_cast<VideoPlayerView*>(window->content());
    ASSERT_TRUE(view);
    VideoPlaybackClient* session = view->session();
    ASSERT_TRUE(runUntil([&] { return session->duration() > 1500; }, 10000));
    const qint64 duration = session->duration();

    // Where on the bar a fraction of the video lies: the handle's centre at that value.
    QSlider* bar = view->seekBar();
    const auto pointOnBar = [bar](double fraction) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        const QRect groove = bar->style()->subControlRect(
            QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar);
        return QPoint(groove.left() + int(groove.width() * fraction), bar->height() / 2);
    };

    // Played from the start, then from the middle after each end.
    ASSERT_TRUE(realinput::click(view->playButton()));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first end" : "second end");
        ASSERT_TRUE(runUntil([&] { return session->state() == State::ended; }, 15000));
        ASSERT_EQ(view->playButton()->text(), QStringLiteral("Play"));

        // A click at the middle of the bar moves the position there.
        ASSERT_TRUE(realinput::click(bar, pointOnBar(0.5)));
        ASSERT_TRUE(runUntil(
            [&] { return std::abs(session->position() - duration / 2) < duration / 5; }, 5000))
            << "position " << session->position() << " of " << duration;
        EXPECT_LT(std::abs(bar->value() - duration / 2), duration / 5);
        EXPECT_TRUE(view->timeLabel()->text().startsWith(QStringLiteral("0:01")))
            << qPrintable(view->timeLabel()->text());

        // One Play plays on from there: neither lost nor back at the start.
        const int frames = session->framesReceived();
        ASSERT_TRUE(realinput::click(view->playButton()));
        ASSERT_TRUE(runUntil([&] { return session->framesReceived() > frames + 3; }, 5000));
        EXPECT_EQ(session->state(), State::playing);
        EXPECT_GE(session->position(), duration / 2 - duration / 5) << "it started from the start";
        EXPECT_EQ(view->playButton()->text(), QStringLiteral("Pause"));
    }
}

TEST(VideoPreviewTest, TimeTextsShowHoursOnlyForLongVideos)
{
    const struct
    {
        qint64 position, duration;
        const char* text;
    } cases[] = {
        { 0, 0, "0:00 / 0:00" },
        { 7400, 62000, "0:07 / 1:02" },
        { 3723000, 3725000, "1:02:03 / 1:02:05" },
        { 5000, 4000000, "0:00:05 / 1:06:40" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoPlayerView::timeText(c.position, c.duration), QString::fromLatin1(c.text));
}
