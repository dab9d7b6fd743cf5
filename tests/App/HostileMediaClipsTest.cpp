#include "Platform/X11Clipboard.h"
#include "Support/BuiltProgram.h"
#include "Support/ClipboardOwners.h"
#include "Support/HostileMedia.h"
#include "Support/PeakMemory.h"
#include "Support/ProcessTable.h"
#include "Support/StoredClips.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <signal.h>

// Copied files whose preview once cost the program hundreds of megabytes or left a converter
// running (a video of 8192x8192 frames, a .docx whose one paragraph inflates to a gigabyte),
// copied by another X client into the real program with its drawer open on them: the program
// stays under 300 MB above its idle size, is quiet within about a second of the selection moving
// on, stores the next copy, and ends within a second of SIGTERM, leaving nothing running.

namespace {

struct Row
{
    const char* name;
    QString file;
    // Until the renderer is surely at work on it.
    std::function<bool()> busy;
};

} // namespace

TEST(HostileMediaClips, TheProgramStaysSmallQuietAndResponsive)
{
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    QTemporaryDir files;
    QTemporaryDir cache;
    const QString video = files.filePath(QStringLiteral("huge-frames.mp4"));
    ASSERT_TRUE(HostileMedia::writeHugeFrameVideo(video));
    const QString docx = files.filePath(QStringLiteral("inflating.docx"));
    ASSERT_TRUE(HostileMedia::writeInflatingDocx(docx));

    const QString profiles = cache.filePath(QStringLiteral("Vellisent/LibreOffice"));
    const Row rows[] = {
        { "mp4 of 8192x8192 frames", video, [] { return true; } },
        { ".docx inflating to 1 GB", docx,
            [&] { return ProcessTable::mentioning(profiles).size() >= 2; } },
    };
    X11Clipboard clipboard;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLISENT_DATA_DIR"), data.path());
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(builtProgramPath(), {});
        ASSERT_TRUE(program.waitForStarted(5000));
        const qint64 pid = program.processId();
        const QString history = data.filePath(QStringLiteral("clips.sqlite"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(history); }, 10000));
        QTest::qWait(500);

        // A text first, for the selection to move on to.
        ClipboardOwners owners;
        owners.start(clipboard, { "--text", "text/plain=before the file" });
        ASSERT_TRUE(QTest::qWaitFor([&] { return storedClipCount(history) == 1; }, 10000));
        QTest::qWait(500);
        const qint64 idleKiB = peakmemory::residentKiB(pid);
        ASSERT_TRUE(peakmemory::reset(pid));

        owners.start(clipboard,
            { "--text", "text/uri-list=" + QUrl::fromLocalFile(row.file).toString() + "\r\n" });
        ASSERT_TRUE(QTest::qWaitFor([&] { return storedClipCount(history) == 2; }, 10000));
        // The drawer opens on the newest clip, the file, and its preview starts.
        QProcess::execute(QStringLiteral("xdotool"), { "key", "super+shift+v" });
        EXPECT_TRUE(QTest::qWaitFor(row.busy, 30000));
        QTest::qWait(3000);

        // The selection moves on to the text.
        QProcess::execute(QStringLiteral("xdotool"), { "key", "Down" });
        QTest::qWait(1000);
        const qint64 cpuBefore = ProcessTable::cpuMs(pid);
        QTest::qWait(1000);
        EXPECT_LT(ProcessTable::cpuMs(pid) - cpuBefore, 150) << "the program is still busy";
        EXPECT_TRUE(ProcessTable::mentioning(profiles).isEmpty()) << "LibreOffice runs on";

        owners.start(clipboard, { "--text", "text/plain=after the file" });
        EXPECT_TRUE(QTest::qWaitFor([&] { return storedClipCount(history) == 3; }, 2000))
            << "the next copy was not stored";

        const qint64 peakKiB = peakmemory::peakKiB(pid);
        EXPECT_LT(peakKiB - idleKiB, 300 * 1024)
            << "peak " << peakKiB / 1024 << " MiB, idle " << idleKiB / 1024 << " MiB";

        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(pid), SIGTERM);
        const bool ended = program.waitForFinished(5000);
        EXPECT_TRUE(ended);
        EXPECT_LE(clock.elapsed(), 1000) << "SIGTERM took too long";
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return ProcessTable::mentioning(profiles).isEmpty(); }, 3000));
        owners.stopAll();
    }
}
