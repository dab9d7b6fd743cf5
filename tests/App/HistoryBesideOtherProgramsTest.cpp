#include "Platform/X11Clipboard.h"
#include "Support/BuiltProgram.h"
#include "Support/ClipboardOwners.h"
#include "Support/RunUntil.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

// The real program with the sqlite3 shell beside it, as a backup, a sync tool or a curious user
// runs it: another process opens, reads or writes, and closes the history while copies are
// captured. The program's write-ahead log stays, each side sees the other's rows at once, and
// none of them is lost to a kill or a quit.

namespace {

// One sqlite3 shell run to its end; its output with the trailing line feed cut.
QString sqliteShell(const QString& database, const QString& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), { "-cmd", ".timeout 5000", database, sql });
    EXPECT_TRUE(shell.waitForFinished(15000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

int outsideRowCount(const QString& database)
{
    return sqliteShell(database, "SELECT count(*) FROM clips").toInt();
}

QStringList outsideTexts(const QString& database)
{
    return sqliteShell(database, "SELECT plain_text FROM clips ORDER BY created_at")
        .split(u'\n', Qt::SkipEmptyParts);
}

class ProgramBesideTheShell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
        ASSERT_EQ(QProcess::execute(QStringLiteral("sqlite3"), { "-version" }), 0)
            << "the sqlite3 shell is needed";
        environment.insert("VELLISENT_DATA_DIR", dataDir.path());
    }

    void start()
    {
        program.setProcessEnvironment(environment);
        program.start(builtProgramPath(), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        ASSERT_TRUE(runUntil([&] { return programStarted(program.processId()); }, 60000));
    }

    // Copies `text` from another X client and waits until a fresh outside connection (opened
    // and closed again for every look) counts `rows` rows.
    void copyAndSee(const QString& text, int rows)
    {
        owners.start(clipboard, { "--text", "text/plain=" + text });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outsideRowCount(database()) >= rows; }, 10000))
            << "the outside reader sees the copy of " << qPrintable(text);
    }

    QString database() const { return dataDir.path() + "/clips.sqlite"; }
    QString log() const { return database() + "-wal"; }

    QTemporaryDir dataDir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    X11Clipboard clipboard;
    ClipboardOwners owners;
    QProcess program;
};

} // namespace

TEST_F(ProgramBesideTheShell, AnOutsideReaderLeavesTheLogAndEveryCaptureSurvivesAKill)
{
    start();
    copyAndSee("before the outside read", 1);
    // The read that used to take the log away: the shell, finding no lock of the program on
    // the file, took itself for the last connection.
    EXPECT_EQ(outsideRowCount(database()), 1);
    EXPECT_TRUE(QFileInfo::exists(log())) << "the log is still there after an outside read";

    for (int i = 1; i <= 5; ++i) {
        copyAndSee(QStringLiteral("after the outside read %1").arg(i), 1 + i);
        EXPECT_TRUE(QFileInfo::exists(log())) << i;
    }
    EXPECT_EQ(outsideTexts(database()),
        (QStringList { "before the outside read", "after the outside read 1",
            "after the outside read 2", "after the outside read 3", "after the outside read 4",
            "after the outside read 5" }));

    ::kill(pid_t(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(5000));
    owners.stopAll();
    EXPECT_EQ(outsideRowCount(database()), 6) << "every capture outlives the kill";
    EXPECT_EQ(sqliteShell(database(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

TEST_F(ProgramBesideTheShell, RowsAnOutsideProgramInsertsSurviveTheProgramsQuit)
{
    start();
    copyAndSee("the program's first", 1);
    sqliteShell(database(),
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO clips (id, created_at, type, plain_text, content_hash) "
        "SELECT 'OUTSIDE-' || i, 1000 + i, 'text', 'outside ' || i, 'h' || i FROM n");
    EXPECT_EQ(outsideRowCount(database()), 41);
    EXPECT_TRUE(QFileInfo::exists(log()));
    for (int i = 1; i <= 3; ++i) {
        copyAndSee(QStringLiteral("the program's copy %1").arg(i), 41 + i);
    }

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    owners.stopAll();
    EXPECT_EQ(sqliteShell(database(), "SELECT count(*) FROM clips WHERE id LIKE 'OUTSIDE-%'"),
        QStringLiteral("40"))
        << "the quit's checkpoint writes no page over the outside rows";
    EXPECT_EQ(sqliteShell(database(),
                  "SELECT count(*) FROM clips WHERE plain_text LIKE "
                  "'the program''s %'"),
        QStringLiteral("4"));
    EXPECT_EQ(sqliteShell(database(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}
