#include "Platform/X11Clipboard.h"
#include "Support/BuiltProgram.h"
#include "Support/ClipboardOwners.h"
#include "Support/HostileMedia.h"
#include "Support/PeakMemory.h"
#include "Support/ProcessTable.h"
#include "Support/RunUntil.h"
#include "Support/StoredClips.h"

#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <signal.h>

// Copied files whose preview once cost the program gigabytes or left a converter running (a
// video whose frames grow to 16000x16000 after two seconds, played in the larger window; a
// .docx whose one paragraph inflates to a gigabyte), copied by another X client into the real
// program with its drawer open on them: the program stays under 300 MB above its idle size,
// maps no decoder of video or sound, stops what the preview started once the selection moves
// on, stores the next copy, and ends within a second of SIGTERM, leaving nothing running.

namespace {

// SIGTERM during playback ends the program without waiting for its player: a quit that waited
// for the player's renderer would take QProcess's 30 s. A second on an idle machine; the bound
// leaves room for a loaded one, whose disk syncs the settings and history slowly at quit.
constexpr int kQuitLimitMs = 5000;

// Libraries that decode video or sound; none may be mapped into the program.
const QRegularExpression kDecoderLibraries(QStringLiteral(
    "lib(avcodec|avformat|avfilter|swscale|gst|x264|x265|dav1d|vpx|aom|theora|openh264|FLAC|"
    "vorbis|opus|mpg123|sndfile)"));

QByteArray run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// The program's renderers now running: its children.
QSet<qint64> renderersOf(qint64 program)
{
    QSet<qint64> found;
    for (const qint64 pid : ProcessTable::allPids()) {
        const QList<QByteArray> fields = ProcessTable::statFields(pid);
        if (fields.size() > 1 && fields.at(0) != "Z" && fields.at(1).toLongLong() == program)
            found.insert(pid);
    }
    return found;
}

// The first visible window whose title is name, or 0.
qint64 windowNamed(const QString& name)
{
    const QByteArray found = run(QStringLiteral("xdotool"),
        { "search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(name) + "$" });
    return found.split('\n').first().toLongLong();
}

QSize windowSize(qint64 window)
{
    QSize size;
    for (const QByteArray& line :
        run(QStringLiteral("xdotool"), { "getwindowgeometry", "--shell", QString::number(window) })
            .split('\n')) {
        if (line.startsWith("WIDTH="))
            size.setWidth(line.mid(6).toInt());
        if (line.startsWith("HEIGHT="))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

void clickInWindow(qint64 window, QPoint at)
{
    run(QStringLiteral("xdotool"),
        { "mousemove", "--window", QString::number(window), QString::number(at.x()),
            QString::number(at.y()), "click", "1" });
}

// The window's pixels as the X server has them.
QByteArray windowImage(qint64 window)
{
    return run(QStringLiteral("xwd"), { "-silent", "-id", QString::number(window) });
}

struct Program
{
    QTemporaryDir data;
    QProcess process;
    qint64 pid = 0;
    QString history;

    bool start(const QString& cacheHome)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLISENT_DATA_DIR"), data.path());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
        process.setProcessEnvironment(environment);
        process.start(builtProgramPath(), {});
        if (!process.waitForStarted(5000))
            return false;
        pid = process.processId();
        history = data.filePath(QStringLiteral("clips.sqlite"));
        return runUntil([&] { return QFile::exists(history); }, 10000);
    }
};

// With the drawer open on a copied video, opens its larger window with a click on the pane's
// preview and plays it with a click on Play; true once the window shows frames one after
// another. session is the renderer playing it.
bool playInLargerWindow(const Program& program, const QString& video, qint64& session)
{
    // Without it every image reads as empty, and the window never seems to settle.
    if (QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty()) {
        ADD_FAILURE() << "xwd (package x11-apps) reads the window's pixels and is not installed";
        return false;
    }
    qint64 drawer = 0;
    if (!runUntil(
            [&] {
                drawer = run(QStringLiteral("xdotool"),
                    { "search", "--onlyvisible", "--pid", QString::number(program.pid) })
                             .split('\n')
                             .first()
                             .toLongLong();
                return drawer != 0;
            },
            10000)) {
        ADD_FAILURE() << "the drawer did not show";
        return false;
    }
    // The pane's preview sits above the footer, across the drawer's middle. Once the pane has
    // its preview, a click opens the window; a click that came too early is repeated, and none
    // follows the one that opened it (a second would open the video anew).
    const QString name = QFileInfo(video).fileName();
    qint64 window = 0;
    const QSet<qint64> before = renderersOf(program.pid);
    for (int click = 0; click < 6 && window == 0; ++click) {
        const QSize size = windowSize(drawer);
        clickInWindow(drawer, QPoint(size.width() / 2, size.height() - 175));
        runUntil(
            [&] {
                window = windowNamed(name);
                return window != 0;
            },
            5000);
    }
    if (window == 0) {
        ADD_FAILURE() << "the larger window did not open";
        return false;
    }
    // Until the window has its size and shows the video's first frame, still: no paint of its
    // own follows.
    QSize size;
    QByteArray still;
    if (!runUntil(
            [&] {
                const QSize was = size;
                const QByteArray shown = still;
                size = windowSize(window);
                still = windowImage(window);
                return size == was && still == shown && !still.isEmpty();
            },
            20000)) {
        ADD_FAILURE() << "the larger window does not settle";
        return false;
    }
    QSet<QByteArray> seen { still };
    // Play is the first of the controls under the picture. The pointer goes there first, and
    // clicks once the button shows it is under it.
    const QPoint play(39, size.height() - 46);
    run(QStringLiteral("xdotool"),
        { "mousemove", "--window", QString::number(window), QString::number(play.x()),
            QString::number(play.y()) });
    if (!runUntil([&] { return windowImage(window) != still; }, 10000)) {
        ADD_FAILURE() << "the Play button does not take the pointer";
        return false;
    }
    seen.insert(windowImage(window));
    clickInWindow(window, play);
    // The frames (and the time under them) change as it plays.
    const bool playing = runUntil(
        [&] {
            seen.insert(windowImage(window));
            return seen.size() >= 4;
        },
        20000);
    if (!playing) {
        ADD_FAILURE() << "no frames arrived in the larger window";
        return false;
    }
    // The renderer that decodes them: of those the window started, the one at work.
    session = 0;
    for (const qint64 pid : renderersOf(program.pid) - before) {
        if (session == 0 || ProcessTable::cpuMs(pid) > ProcessTable::cpuMs(session))
            session = pid;
    }
    if (session == 0)
        ADD_FAILURE() << "no renderer plays the video";
    return session != 0;
}

struct Row
{
    const char* name;
    QString file;
    // Until the preview's work on it surely cost what it costs.
    std::function<bool(const Program&)> busy;
    // What the preview started, still running.
    std::function<bool()> running;
};

} // namespace

TEST(HostileMediaClips, TheProgramStaysSmallQuietAndResponsive)
{
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    QTemporaryDir files;
    QTemporaryDir cache;
    const QString video = files.filePath(QStringLiteral("resizing-frames.mp4"));
    ASSERT_TRUE(HostileMedia::writeResizingVideo(video));
    const QString docx = files.filePath(QStringLiteral("inflating.docx"));
    ASSERT_TRUE(HostileMedia::writeInflatingDocx(docx));

    const QString profiles = cache.filePath(QStringLiteral("Vellisent/LibreOffice"));
    qint64 session = 0;
    const Row rows[] = {
        { "mp4 of 320x240, then 16000x16000 frames, played in the larger window", video,
            [&](const Program& program) {
                if (!playInLargerWindow(program, video, session))
                    return false;
                // The large frame cannot be decoded within the renderer's memory limit: the
                // renderer fails and the program ends the session.
                return runUntil([&] { return !ProcessTable::isLiving(session); }, 60000);
            },
            [&] { return ProcessTable::isLiving(session); } },
        { ".docx inflating to 1 GB", docx,
            [&](const Program&) {
                // Converting, and a second of the converter's work in.
                return runUntil(
                    [&] {
                        const QList<qint64> office = ProcessTable::mentioning(profiles);
                        qint64 cpu = 0;
                        for (const qint64 pid : office)
                            cpu += std::max<qint64>(0, ProcessTable::cpuMs(pid));
                        return office.size() >= 2 && cpu >= 1000;
                    },
                    30000);
            },
            [&] { return !ProcessTable::mentioning(profiles).isEmpty(); } },
    };
    X11Clipboard clipboard;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Program program;
        ASSERT_TRUE(program.start(cache.path()));
        const qint64 pid = program.pid;

        // A text first, for the selection to move on to.
        ClipboardOwners owners;
        owners.start(clipboard, { "--text", "text/plain=before the file" });
        ASSERT_TRUE(runUntil([&] { return storedClipCount(program.history) == 1; }, 10000));
        const qint64 idleKiB = peakmemory::residentKiB(pid);
        ASSERT_TRUE(peakmemory::reset(pid));

        owners.start(clipboard,
            { "--text", "text/uri-list=" + QUrl::fromLocalFile(row.file).toString() + "\r\n" });
        ASSERT_TRUE(runUntil([&] { return storedClipCount(program.history) == 2; }, 10000));
        // The drawer opens on the newest clip, the file, and its preview starts.
        QProcess::execute(QStringLiteral("xdotool"), { "key", "super+shift+v" });
        EXPECT_TRUE(row.busy(program));

        const std::optional<QStringList> decoders
            = ProcessTable::mappedFiles(pid, kDecoderLibraries);
        ASSERT_TRUE(decoders.has_value());
        EXPECT_TRUE(decoders->isEmpty()) << qPrintable(decoders->join(QLatin1Char(' ')));

        // The selection moves on to the text: what the preview started ends.
        QProcess::execute(QStringLiteral("xdotool"), { "key", "Down" });
        EXPECT_TRUE(runUntil([&] { return !row.running(); }, 10000))
            << "the preview's work runs on";

        owners.start(clipboard, { "--text", "text/plain=after the file" });
        EXPECT_TRUE(runUntil([&] { return storedClipCount(program.history) == 3; }, 10000))
            << "the next copy was not stored";

        const qint64 peakKiB = peakmemory::peakKiB(pid);
        EXPECT_LT(peakKiB - idleKiB, 300 * 1024)
            << "peak " << peakKiB / 1024 << " MiB, idle " << idleKiB / 1024 << " MiB";

        const QSet<qint64> renderers = renderersOf(pid);
        ::kill(pid_t(pid), SIGTERM);
        EXPECT_TRUE(program.process.waitForFinished(kQuitLimitMs)) << "SIGTERM took too long";
        program.process.waitForFinished(10000);
        for (const qint64 renderer : renderers)
            EXPECT_TRUE(runUntil([&] { return !ProcessTable::isLiving(renderer); }, 10000));
        EXPECT_TRUE(runUntil([&] { return ProcessTable::mentioning(profiles).isEmpty(); }, 10000));
        owners.stopAll();
    }
}

// SIGTERM while a video plays in the larger window: the program and the renderer playing it end
// at once.
TEST(HostileMediaClips, SigtermDuringPlaybackEndsTheProgramAndItsPlayer)
{
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    QTemporaryDir files;
    QTemporaryDir cache;
    const QString video = files.filePath(QStringLiteral("long.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=duration=60:size=320x240:rate=25", "-pix_fmt", "yuv420p", video });
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

    Program program;
    ASSERT_TRUE(program.start(cache.path()));
    X11Clipboard clipboard;
    ClipboardOwners owners;
    owners.start(
        clipboard, { "--text", "text/uri-list=" + QUrl::fromLocalFile(video).toString() + "\r\n" });
    ASSERT_TRUE(runUntil([&] { return storedClipCount(program.history) == 1; }, 10000));
    QProcess::execute(QStringLiteral("xdotool"), { "key", "super+shift+v" });
    qint64 session = 0;
    ASSERT_TRUE(playInLargerWindow(program, video, session));
    ASSERT_TRUE(ProcessTable::isLiving(session));
    const qint64 group = ProcessTable::groupOf(session);

    ::kill(pid_t(program.pid), SIGTERM);
    EXPECT_TRUE(program.process.waitForFinished(kQuitLimitMs)) << "SIGTERM took too long";
    program.process.waitForFinished(10000);
    EXPECT_TRUE(runUntil([&] { return !ProcessTable::groupAlive(group); }, 10000))
        << "the player's renderer outlived the program";
    owners.stopAll();
}
