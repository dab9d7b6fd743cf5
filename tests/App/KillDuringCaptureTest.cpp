/*
 * Starts the built program six times against one data folder, and kills each run with SIGKILL
 * while another client keeps owning the clipboard. A last start must reach the running state and
 * is then terminated before the history is read. readHistory reads the history with its own
 * read-only SQLite connection, not through the program. The test then compares the rows' payload
 * paths, by file name, with the files in the payloads folder, in both directions.
 */
#include "Platform/X11Clipboard.h"
#include "Support/BuiltProgram.h"
#include "Support/ClipboardOwners.h"
#include "Support/PngFixtures.h"
#include "Support/RunUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <signal.h>
#include <sqlite3.h>

// The real program killed with SIGKILL at random moments while another client keeps copying
// texts, pictures and HTML: after the next start the history file is intact, every row's payload
// file is there and no payload file is left that no row refers to.

namespace {

// What readHistory reads back; it stays empty, with zero rows, when the database cannot be opened.
struct History
{
    QString integrity;
    // Every non-null payload_path, as stored; the test checks that each exists and compares its
    // file name with the payloads folder.
    QStringList payloadPaths;
    int rows = 0;
};

// Opens read-only so reading cannot change or repair the file under test; a failed open still
// closes the handle SQLite may have allocated.
History readHistory(const QString& databasePath)
{
    History history;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return history;
    }
    // Runs one statement and calls row for each result row; a statement that fails to prepare
    // calls row never, and finalizing a null statement is a no-op.
    const auto each = [db](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                row(statement);
        }
        sqlite3_finalize(statement);
    };
    // Column 0 of the current row as UTF-8.
    const auto text = [](sqlite3_stmt* statement) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    };
    each("PRAGMA integrity_check", [&](sqlite3_stmt* s) { history.integrity += text(s); });
    each("SELECT payload_path FROM clips WHERE payload_path IS NOT NULL",
        [&](sqlite3_stmt* s) { history.payloadPaths << text(s); });
    each("SELECT count(*) FROM clips",
        [&](sqlite3_stmt* s) { history.rows = sqlite3_column_int(s, 0); });
    sqlite3_close(db);
    return history;
}

} // namespace

TEST(KillDuringCaptureTest, HistoryAndPayloadsAgreeAfterEveryKill)
{
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    QTemporaryDir dataDir;
    const QString database = dataDir.path() + "/clips.sqlite";
    const QString payloads = dataDir.path() + "/payloads";
    QTemporaryDir sources;
    // Drawn once per run and put in the trace, so a failing run names the seed that drew its kill
    // moments and pauses.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);

    X11Clipboard clipboard;
    ClipboardOwners owners;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELLISENT_DATA_DIR", dataDir.path());
    int copies = 0;
    // Each round starts on the data folder the previous kill left, so damage from one kill meets
    // the next start.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(builtProgramPath(), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        // The copies begin only once programStarted holds for the new process.
        ASSERT_TRUE(runUntil([&] { return programStarted(program.processId()); }, 60000));

        // Copies one after another until the kill, which falls anywhere in the capture loop:
        // its moment and the pauses between copies are drawn at random, the input of this
        // test rather than a wait for anything.
        QElapsedTimer clock;
        clock.start();
        // bounded(2300) gives 0 to 2299, so the kill comes between 700 and 2999 ms after the clock
        // starts; a draw of 1500 kills after 2200 ms.
        const int killAfterMs = 700 + int(random.bounded(2300));
        while (clock.elapsed() < killAfterMs) {
            ++copies;
            // copies counts across rounds and cycles the formats: 1 is HTML with plain text, 2 is
            // plain text, 3 is a PNG, 4 is HTML again.
            switch (copies % 3) {
            case 0: {
                // Width and hue follow copies, so consecutive pictures differ: copy 3 is 323x200
                // at hue 111, copy 6 is 326x200 at hue 222.
                const QImage picture = pngfixtures::solid(
                    QSize(320 + copies % 7, 200), QColor::fromHsv(copies * 37 % 360, 200, 220));
                const QString path = sources.filePath(QStringLiteral("%1.png").arg(copies));
                ASSERT_TRUE(picture.save(path, "PNG"));
                owners.start(clipboard, { "--format", "image/png=" + path });
                break;
            }
            case 1:
                owners.start(clipboard,
                    { "--text", QStringLiteral("text/html=<p>copy <b>%1</b></p>").arg(copies),
                        "--text", QStringLiteral("text/plain=copy %1").arg(copies) });
                break;
            default:
                owners.start(
                    clipboard, { "--text", QStringLiteral("text/plain=plain %1").arg(copies) });
                break;
            }
            // A pause of 0 to 299 ms between copies.
            QTest::qWait(int(random.bounded(300)));
        }
        ::kill(pid_t(program.processId()), SIGKILL);
        ASSERT_TRUE(program.waitForFinished(5000));
    }
    // No clipboard owner is left running while the last start cleans up.
    owners.stopAll();

    // The start that follows the last kill clears what the kills left behind.
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(builtProgramPath(), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    // Also true once the process has stopped, so a start that crashes ends the wait at once; the
    // state check below tells the two apart.
    EXPECT_TRUE(runUntil(
        [&] {
            return program.state() == QProcess::NotRunning || programStarted(program.processId());
        },
        60000));
    EXPECT_EQ(program.state(), QProcess::Running) << "the history still opens";
    // Terminated normally so it has closed the history before this test opens it.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));

    const History history = readHistory(database);
    EXPECT_EQ(history.integrity, QStringLiteral("ok"));
    EXPECT_GT(history.rows, 0) << copies << " copies were made";
    QSet<QString> referenced;
    for (const QString& path : history.payloadPaths) {
        EXPECT_TRUE(QFileInfo::exists(path)) << "a row without its file: " << qPrintable(path);
        referenced.insert(QFileInfo(path).fileName());
    }
    for (const QString& name :
        QDir(payloads).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        EXPECT_TRUE(referenced.contains(name)) << "a file without its row: " << qPrintable(name);
    }
}
