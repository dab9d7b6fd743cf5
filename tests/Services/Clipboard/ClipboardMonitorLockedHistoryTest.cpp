#include "ClipboardMonitorTestSupport.h"
#include "Data/Database/ClipHistoryWriter.h"
#include "Platform/X11Clipboard.h"
#include "Services/Clipboard/ClipCaptureLoop.h"
#include "Services/Clipboard/DrawerStatus.h"
#include "Support/RunUntil.h"

#include <QSignalSpy>

#include <algorithm>

// Copies made while another process holds the history under an exclusive lock (a backup, a
// sqlite3 shell in a transaction): they wait in memory, within a bound, and are stored in the
// order they were copied once the lock is gone.

using namespace monitortest;

namespace {

// Python's sqlite3 in a process of its own, holding BEGIN EXCLUSIVE on the history until
// release().
class OutsideExclusiveLock
{
public:
    explicit OutsideExclusiveLock(const QString& database)
    {
        m_process.start(QStringLiteral("python3"),
            { "-c",
                "import sqlite3, sys\n"
                "c = sqlite3.connect(sys.argv[1], timeout=10, isolation_level=None)\n"
                "c.execute('BEGIN EXCLUSIVE')\n"
                "print('locked', flush=True)\n"
                "sys.stdin.readline()\n"
                "c.execute('COMMIT')\n"
                "c.close()\n",
                database });
        EXPECT_TRUE(m_process.waitForStarted(5000)) << "python3 is needed";
        QByteArray said;
        m_held
            = QTest::qWaitFor(
                  [&] {
                      said += m_process.readAllStandardOutput();
                      return said.contains("locked\n") || m_process.state() == QProcess::NotRunning;
                  },
                  20000)
            && said.contains("locked\n");
        EXPECT_TRUE(m_held) << m_process.readAllStandardError().constData();
    }
    ~OutsideExclusiveLock() { release(); }

    bool held() const { return m_held; }

    void release()
    {
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        m_process.write("\n");
        m_process.closeWriteChannel();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 15000));
        EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().constData();
    }

private:
    QProcess m_process;
    bool m_held = false;
};

QStringList textsOldestFirst(const QList<ClipItem>& newestFirst)
{
    QStringList texts;
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
        texts << it->plainText.value_or(QString());
    }
    return texts;
}

QStringList numbered(const QString& prefix, int from, int to)
{
    QStringList texts;
    for (int i = from; i <= to; ++i) {
        texts << prefix + QString::number(i);
    }
    return texts;
}

class ClipboardMonitorLockedHistoryTest : public ::testing::Test
{
protected:
    // Copies `text` from another X client and waits until the capture has read it.
    void copyAndWaitForTheRead(const QString& text, const std::function<int()>& reads)
    {
        const int before = reads();
        h.copyTextExternally(clipboard, text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reads() > before; }, 10000)) << qPrintable(text);
    }

    // Copies `text` and waits until the capture loop has taken it in. A finished read is not
    // enough: one that saw the owner change is dropped unrecorded and read again at the next
    // poll, by when a busy test would have made the next copy over it. A poll after the last
    // finished read that starts no read of its own shows the copy recorded.
    void copyAndWaitForTheIntake(const QString& text, ClipCaptureLoop& loop)
    {
        int polls = 0;
        int readFinishedAt = -1;
        const QMetaObject::Connection polled
            = QObject::connect(&loop, &ClipCaptureLoop::polled, [&] { ++polls; });
        const QMetaObject::Connection read = QObject::connect(
            &loop, &ClipCaptureLoop::readFinished, [&] { readFinishedAt = polls; });
        h.copyTextExternally(clipboard, text);
        EXPECT_TRUE(runUntil(
            [&] { return readFinishedAt >= 0 && polls > readFinishedAt && !loop.readInFlight(); },
            30000))
            << qPrintable(text);
        QObject::disconnect(polled);
        QObject::disconnect(read);
    }

    MonitorHarness h;
    X11Clipboard clipboard;
    NoActiveWindow activeWindow;
    CountingKeystrokes keystrokes;
};

} // namespace

TEST_F(ClipboardMonitorLockedHistoryTest, TenCopiesMadeUnderAnOutsideLockAreAllStoredInOrder)
{
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    ASSERT_TRUE(h.settle());
    QSignalSpy reads(&monitor, &ClipboardMonitorService::clipboardReadFinished);

    OutsideExclusiveLock lock(h.databasePath());
    ASSERT_TRUE(lock.held());
    const QStringList copied = numbered(QStringLiteral("copied under the lock "), 1, 10);
    for (const QString& text : copied) {
        copyAndWaitForTheRead(text, [&] { return int(reads.count()); });
    }
    // The lock is no failure: nothing to report while the copies wait.
    EXPECT_FALSE(monitor.bannerMessage().has_value());
    EXPECT_TRUE(h.rows().isEmpty()) << "nothing gets past an exclusive lock";

    lock.release();
    ASSERT_TRUE(h.waitForRows(10, 15000)) << h.rows().size();
    EXPECT_EQ(textsOldestFirst(h.rows()), copied);
    EXPECT_FALSE(monitor.bannerMessage().has_value());
}

TEST_F(ClipboardMonitorLockedHistoryTest, BeyondTheBoundTheOldestWaitingCopiesGoAndTheBannerCounts)
{
    struct Case
    {
        const char* name;
        ClipCaptureLoop::WaitingBound bound;
        int textLength;
        int kept;
    };
    // Six copies each time. A text of 10,000 characters takes 20,000 bytes: two fit in 50,000.
    const Case cases[] = {
        { "three clips", { 3, qint64(64) << 20 }, 20, 3 },
        { "fifty thousand bytes", { 100, 50000 }, 10000, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(h.dir.path()).removeRecursively();
        QDir().mkpath(h.dir.path());
        ClipRepository repository(h.databasePath());
        ClipHistoryWriter writer(repository.openSibling());
        DrawerStatus status;
        auto payloads = std::make_shared<PayloadStore>(h.payloadsDirectory());
        ClipCaptureLoop loop(clipboard, activeWindow, h.settings,
            std::make_shared<ClipboardParser>(), payloads, writer, status, std::nullopt, c.bound);
        loop.start();

        OutsideExclusiveLock lock(h.databasePath());
        ASSERT_TRUE(lock.held());
        QStringList copied;
        for (int i = 1; i <= 6; ++i) {
            copied << QString::number(i) + QString(c.textLength - 1, QLatin1Char('x'));
            copyAndWaitForTheIntake(copied.last(), loop);
        }
        EXPECT_EQ(loop.waitingClips(), c.kept);
        const int dropped = 6 - c.kept;
        EXPECT_EQ(status.bannerMessage(),
            QStringLiteral("%1 copies made while the history was locked could not be kept.")
                .arg(dropped));
        EXPECT_EQ(status.bannerTone(), DrawerStatus::BannerTone::failure);

        lock.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return loop.waitingClips() == 0; }, 15000));
        // Each copy is told by its first character (the list holds the start of each text).
        QString stored;
        for (const QString& text :
            textsOldestFirst(repository.fetch(QString(), ClipFilter::all, 100).value())) {
            stored += text.left(1);
        }
        ASSERT_EQ(stored.size(), c.kept) << qPrintable(stored);
        // In the order copied, the newest among them; which older ones stay depends on whether
        // the oldest was with the writer when the bound was reached.
        EXPECT_TRUE(stored.endsWith(QLatin1Char('6'))) << qPrintable(stored);
        EXPECT_TRUE(std::is_sorted(stored.cbegin(), stored.cend())) << qPrintable(stored);
        loop.stop();
    }
}
