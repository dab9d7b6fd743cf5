#include "Platform/X11Clipboard.h"
#include "Support/BuiltProgram.h"
#include "Support/ClipboardOwners.h"
#include "Support/HostileMedia.h"
#include "Support/ProcessTable.h"
#include "Support/RunUntil.h"
#include "Support/StoredClips.h"
#include "Utils/AppPaths.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <signal.h>

// The real program previewing an office document with the real LibreOffice, killed with
// SIGKILL while the conversion runs: LibreOffice runs in the renderer's process group, and the
// renderer ends that group when its parent dies, so no converter is left running.

TEST(KillDuringConversion, NoConverterRunsFiveSecondsAfterTheProgramIsKilled)
{
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    QTemporaryDir files;
    // A document LibreOffice takes seconds over: its one paragraph inflates to a gigabyte.
    const QString document = files.filePath(QStringLiteral("minutes.docx"));
    ASSERT_TRUE(HostileMedia::writeInflatingDocx(document));

    X11Clipboard clipboard;
    QTemporaryDir data;
    // The program's LibreOffice profiles live in the cache folder the test shares with it, so
    // the converters it starts are the processes that name that folder.
    const QString profiles = AppPaths::cacheHome() + QStringLiteral("/Vellisent/LibreOffice");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELLISENT_DATA_DIR"), data.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(builtProgramPath(), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    const QString history = data.filePath(QStringLiteral("clips.sqlite"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(history); }, 10000));
    // Copies made before the program watches the clipboard are not its to keep.
    ASSERT_TRUE(QTest::qWaitFor([&] { return programStarted(program.processId()); }, 60000));

    ClipboardOwners owners;
    const auto stored = [&] { return storedClipCount(history) > 0; };
    // A copy made while the program is still starting is not its to keep: copy again then.
    for (int attempt = 0; attempt < 3 && !stored(); ++attempt) {
        owners.start(clipboard,
            { "--text", "text/uri-list=" + QUrl::fromLocalFile(document).toString() + "\r\n" });
        if (QTest::qWaitFor(stored, 5000))
            break;
    }
    ASSERT_TRUE(stored());
    // The drawer opens on the newest clip: the document, whose conversion starts.
    QProcess::execute(QStringLiteral("xdotool"), { "key", "super+shift+v" });
    QList<qint64> converters;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            converters = ProcessTable::mentioning(profiles);
            return converters.size() >= 2;
        },
        30000))
        << "LibreOffice did not start (" << converters.size() << " processes)";
    for (const qint64 pid : converters) {
        EXPECT_NE(ProcessTable::groupOf(pid), ProcessTable::groupOf(program.processId()))
            << "LibreOffice runs in the renderer's group, not the program's";
    }

    ::kill(pid_t(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(5000));
    // Killed with it, they end at once; the bound stays below the seconds the conversion would
    // take to end them by itself.
    QList<qint64> left;
    EXPECT_TRUE(runUntil(
        [&] {
            left = ProcessTable::mentioning(profiles);
            return left.isEmpty();
        },
        5000))
        << left.size() << " converter processes outlived the program";
    for (const qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL);
    owners.stopAll();
}
