#include "Platform/X11Clipboard.h"
#include "Support/BuiltProgram.h"
#include "Support/ClipboardOwners.h"
#include "Support/HostilePictures.h"
#include "Support/PeakMemory.h"
#include "Support/StoredClips.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <signal.h>
#include <unistd.h>

// The clips that beat the program's decoders, each copied by another client into the real
// program and selected in its drawer: the program stays within 300 MB of its idle memory, its
// processor is idle within about a second of the selection moving on, the text copied next is
// stored, and SIGTERM ends it within a second. The renderer may fail on them; the program may
// not. A row is a name and a short generator; other kinds of clip add rows.

namespace {

struct HostileClip
{
    const char* name;
    // The bytes and how they are offered: as a clipboard format (the MIME type), or, with a
    // file name, as a copied file of that name (text/uri-list), which becomes a clip the drawer
    // previews.
    std::function<QByteArray()> make;
    QString format;
    QString fileName;
};

QList<HostileClip> hostileClips()
{
    const auto fixture = [](const char* name) {
        return [name] {
            QFile file(QStringLiteral(VELLISENT_TEST_SOURCE_DIR "/Utils/fixtures/") + name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
    };
    const auto scans = [] { return hostilepictures::progressiveJpegOfEmptyScans(8192, 20000); };
    const auto svg = [] { return hostilepictures::svgDeclaring(10000, 10000); };
    const auto cmyk = fixture("jpeg-cmyk-10000-progressive.jpg");
    return {
        { "progressive JPEG of 20,000 empty scans, copied", scans, "image/jpeg", {} },
        { "progressive JPEG of 20,000 empty scans, a copied file", scans, {}, "scans.jpg" },
        { "progressive CMYK JPEG declaring 10000², copied", cmyk, "image/jpeg", {} },
        { "progressive CMYK JPEG declaring 10000², a copied file", cmyk, {}, "cmyk.jpg" },
        { "SVG declaring 10000², copied", svg, "image/svg+xml", {} },
        { "PNG whose text declares 1.5 GB, copied", fixture("png-text-1500mb.png"), "image/png",
            {} },
        { "PNG of bad checksums declaring 905 MB, copied", fixture("png-bad-crc-905mb.png"),
            "image/png", {} },
    };
}

// Processor time of the process so far, in milliseconds; -1 when it is gone.
qint64 cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000
        / ::sysconf(_SC_CLK_TCK);
}

// The program's processor time and that of every child it runs (its renderers).
qint64 familyCpuMs(qint64 pid)
{
    qint64 total = qMax<qint64>(cpuMs(pid), 0);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == pid)
            total += qMax<qint64>(cpuMs(child), 0);
    }
    return total;
}

// How many clips hold text, read as another program reads the history while it runs.
int storedTexts(const QString& database, const QString& text)
{
    return int(storedClipTexts(database).count(text));
}

} // namespace

TEST(HostileClipsTest, NoHostileClipCostsTheProgramItsMemoryItsQuietOrItsNextCopy)
{
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    constexpr qint64 kMostAboveIdleKiB = 300 * 1024;
    constexpr qint64 kQuietCpuMs = 300;
    X11Clipboard clipboard;
    for (const HostileClip& c : hostileClips()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        QTemporaryDir files;
        const QString database = data.filePath(QStringLiteral("clips.sqlite"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLISENT_DATA_DIR"), data.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(builtProgramPath(), {});
        ASSERT_TRUE(program.waitForStarted(5000));
        const qint64 pid = program.processId();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(database); }, 10000));
        // Through its start: what was there before is not taken in, what is copied now is.
        ASSERT_TRUE(QTest::qWaitFor([&] { return programStarted(pid); }, 60000));

        ClipboardOwners owners;
        owners.start(clipboard, { "--text", "text/plain=before" });
        ASSERT_TRUE(QTest::qWaitFor([&] { return storedTexts(database, "before") == 1; }, 10000));
        const qint64 idleKiB = peakmemory::residentKiB(pid);
        ASSERT_TRUE(peakmemory::reset(pid));

        const QString path = files.filePath(c.fileName.isEmpty() ? "clip" : c.fileName);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.make());
        }
        if (c.fileName.isEmpty())
            owners.start(clipboard, { "--format", c.format + "=" + path });
        else
            owners.start(clipboard,
                { "--text", "text/uri-list=" + QUrl::fromLocalFile(path).toString() + "\r\n" });
        if (!c.fileName.isEmpty())
            ASSERT_TRUE(QTest::qWaitFor([&] { return storedTexts(database, path) == 1; }, 10000));
        else
            QTest::qWait(1000);

        // The drawer opens on the newest clip: the copied file, or the text before a picture
        // that was not kept. Its preview works for a while, then the selection moves on.
        QProcess::execute(QStringLiteral("xdotool"), { "key", "super+shift+v" });
        ASSERT_TRUE(QTest::qWaitFor([&] { return programDrawerWindow(pid, true); }, 30000))
            << "the drawer did not open";
        QTest::qWait(1500);
        QProcess::execute(QStringLiteral("xdotool"), { "key", "Down" });
        QTest::qWait(1000);
        const qint64 before = familyCpuMs(pid);
        QTest::qWait(1000);
        EXPECT_LT(familyCpuMs(pid) - before, kQuietCpuMs) << "still busy after moving on";

        owners.start(clipboard, { "--text", "text/plain=after" });
        EXPECT_TRUE(QTest::qWaitFor([&] { return storedTexts(database, "after") == 1; }, 3000))
            << "the next copy was not stored";
        const qint64 peakKiB = peakmemory::peakKiB(pid);
        EXPECT_LT(peakKiB - idleKiB, kMostAboveIdleKiB)
            << "peaked at " << peakKiB / 1024 << " MB, " << idleKiB / 1024 << " MB idle";

        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(pid), SIGTERM);
        const bool ended = program.waitForFinished(5000);
        const qint64 tookMs = clock.elapsed();
        if (!ended)
            program.kill();
        ASSERT_TRUE(ended);
        EXPECT_LE(tookMs, 1000) << "SIGTERM took " << tookMs << " ms";
        owners.stopAll();
    }
}
