#include "ClipboardMonitorTestSupport.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Support/RunUntil.h"

#include <QCryptographicHash>
#include <QThread>

#include <atomic>
#include <csignal>
#include <iostream>
#include <unistd.h>

// Owners that are heavy without being hostile, each a separate process: a 50 MB text copied
// while every core is busy, and a program offering a hundred thousand targets. The first is
// stored whole however slow the transfer; the second costs the program little while it owns
// the clipboard.

using namespace monitortest;

namespace {

// Processor time this process has used so far, in clock ticks (user and system, all threads).
qint64 processorTicks()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may itself hold spaces, from the third on.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// Transfers the reader gave up before their end, counted from every thread's log.
std::atomic<int> cutTransfers = 0;
QtMessageHandler previousHandler = nullptr;

void countCutTransfers(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("before the end")))
        ++cutTransfers;
    if (previousHandler)
        previousHandler(type, context, message);
}

// Shells spinning, two on every core, until the object goes: the load at which big copies
// used to be cut off.
class BusyCores
{
public:
    BusyCores()
    {
        for (int i = 0; i < 2 * QThread::idealThreadCount(); ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("sh"), { "-c", "while :; do :; done" });
            EXPECT_TRUE(process->waitForStarted(5000));
            m_processes.push_back(std::move(process));
        }
    }
    ~BusyCores()
    {
        for (auto& process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

class ClipboardCaptureHeavyOwnerTest : public ::testing::Test
{
protected:
    QTemporaryDir files;
    MonitorHarness h;
    X11Clipboard clipboard;
    X11ActiveWindow activeWindow;
    X11KeystrokeSender keystrokes;
};

} // namespace

TEST_F(ClipboardCaptureHeavyOwnerTest, A50MegabyteTextCopiedWhileEveryCoreIsBusyIsStoredWhole)
{
    // Numbered lines, so that a piece lost or repeated anywhere changes the text.
    QByteArray text;
    text.reserve(50 << 20);
    for (int line = 0; text.size() < (50 << 20); ++line)
        text += QByteArray::number(line).rightJustified(9, '0') + " of the big copy\n";
    text.truncate(50 << 20);
    const QString path = files.filePath(QStringLiteral("big.txt"));
    writeFile(path, text);

    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    previousHandler = qInstallMessageHandler(countCutTransfers);
    const BusyCores busy;
    h.owners.start(clipboard, { "--format", "text/plain=" + path });
    // The store of 50 MB on a machine this busy takes a while: waited for here, not bounded.
    ASSERT_TRUE(runUntil(
        [&] {
            return monitor.pendingWrites() == 0
                && monitor.repository().fetch(QString(), ClipFilter::all, 10).value().size() == 1;
        },
        240000));
    qInstallMessageHandler(previousHandler);
    // Stored at the first try: the transfer, slow as it is, was never cut for taking long.
    EXPECT_EQ(cutTransfers.load(), 0);
    const ClipItem stored = h.rows().first();
    const std::optional<QString> whole = monitor.fullText(stored);
    ASSERT_TRUE(whole.has_value());
    const QByteArray bytes = whole->toUtf8();
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256),
        QCryptographicHash::hash(text, QCryptographicHash::Sha256));
}

TEST_F(ClipboardCaptureHeavyOwnerTest, AnOwnerOfAHundredThousandTargetsIsReadOnceAndCostsLittle)
{
    auto& monitor = h.create(clipboard, activeWindow, keystrokes);
    monitor.start();
    int reads = 0;
    QObject::connect(&monitor, &ClipboardMonitorService::clipboardReadFinished, [&] { ++reads; });

    const qint64 before = processorTicks();
    h.owners.start(
        clipboard, { "--text", "text/plain=offered among many", "--filler-formats", "100000" });
    ASSERT_TRUE(runUntil(
        [&] {
            return !h.rows().isEmpty()
                && h.rows().first().plainText == QStringLiteral("offered among many");
        },
        60000))
        << reads << " reads";
    // Once; a read that began before the reader heard of the new owner is dropped and made
    // again, and only that may come on top.
    EXPECT_LE(reads, 2) << "the change is read once";

    // While it goes on owning the clipboard, and after it is gone, nothing more is read: the
    // next copy is the next read.
    const qint64 whileOwned = processorTicks();
    h.copyTextExternally(clipboard, QStringLiteral("the marker after"));
    ASSERT_TRUE(runUntil(
        [&] {
            return !h.rows().isEmpty()
                && h.rows().first().plainText == QStringLiteral("the marker after");
        },
        60000));
    const qint64 after = processorTicks();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    std::cout << "processor seconds: reading the owner "
              << double(whileOwned - before) / ticksPerSecond << ", until the next copy is stored "
              << double(after - whileOwned) / ticksPerSecond << "\n";
    // Generous bounds: the fault took seconds of processor time for each read.
    EXPECT_LT(whileOwned - before, 3 * ticksPerSecond)
        << "processor seconds to read the owner once: "
        << double(whileOwned - before) / ticksPerSecond;
    EXPECT_LT(after - whileOwned, ticksPerSecond)
        << "processor seconds until the next copy: " << double(after - whileOwned) / ticksPerSecond;
}
