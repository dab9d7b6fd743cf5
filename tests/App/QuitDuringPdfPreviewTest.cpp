#include "Platform/X11Clipboard.h"
#include "Support/BuiltProgram.h"
#include "Support/ClipboardOwners.h"
#include "Support/HostilePdfs.h"
#include "Support/StoredClips.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <signal.h>

// The real program previewing a PDF whose renderer is stuck (a page tree that loops inside the
// PDF library, or a renderer that never answers): SIGTERM still ends it within a second, and the
// renderer goes with it.

namespace {

// The running children of pid whose command name starts with name.
QList<qint64> childrenNamed(qint64 pid, const QString& name)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces, so read after its last ')'.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QByteArray comm = line.mid(open + 1, close - open - 1);
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[0] != "Z" && rest[1].toLongLong() == pid
            && name.startsWith(QString::fromLocal8Bit(comm)))
            found.append(child);
    }
    return found;
}

} // namespace

TEST(QuitDuringPdfPreview, SigtermEndsTheProgramAndItsStuckRendererWithinASecond)
{
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    QTemporaryDir files;
    const QString loop = files.filePath(QStringLiteral("loop.pdf"));
    ASSERT_TRUE(HostilePdfs::write(loop, HostilePdfs::loop()));
    const QString good = files.filePath(QStringLiteral("letter.pdf"));
    {
        QPdfWriter writer(good);
        QPainter painter(&writer);
        painter.drawText(400, 800, QStringLiteral("Dear reader"));
    }

    struct Case
    {
        const char* name;
        QString renderer; // empty: the one installed beside the program
        QString file;
    };
    const QList<Case> cases {
        { "page tree that loops", {}, loop },
        { "renderer that never answers",
            QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/pdf-renderer-silent"), good },
    };
    X11Clipboard clipboard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLISENT_DATA_DIR"), data.path());
        environment.remove(QStringLiteral("VELLISENT_RENDERER"));
        if (!c.renderer.isEmpty())
            environment.insert(QStringLiteral("VELLISENT_RENDERER"), c.renderer);
        const QString rendererName
            = QFileInfo(c.renderer.isEmpty() ? QStringLiteral("vellisent-render") : c.renderer)
                  .fileName();

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(builtProgramPath(), {});
        ASSERT_TRUE(program.waitForStarted(5000));
        // Copies made before the program watches the clipboard are not its to keep.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(data.filePath(QStringLiteral("clips.sqlite"))); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return programStarted(program.processId()); }, 60000));

        // The file copied as a file manager copies it, then the drawer opened on it.
        ClipboardOwners owners;
        owners.start(clipboard,
            { "--text", "text/uri-list=" + QUrl::fromLocalFile(c.file).toString() + "\r\n" });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return storedClipCount(data.filePath(QStringLiteral("clips.sqlite"))) > 0; },
            10000));
        QProcess::execute(QStringLiteral("xdotool"), { "key", "super+shift+v" });
        QList<qint64> renderers;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                renderers = childrenNamed(program.processId(), rendererName);
                return !renderers.isEmpty();
            },
            10000));
        ASSERT_FALSE(renderers.isEmpty()) << "no renderer started for the preview";

        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(5000);
        const qint64 tookMs = clock.elapsed();
        if (!ended)
            program.kill();
        ASSERT_TRUE(ended);
        EXPECT_LE(tookMs, 1000) << "the quit waited on the preview";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        for (const qint64 renderer : renderers)
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(renderer)); }, 3000))
                << "renderer " << renderer << " outlived the program";
        owners.stopAll();
    }
}
