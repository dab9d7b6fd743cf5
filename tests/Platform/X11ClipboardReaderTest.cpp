#include "Platform/X11ClipboardReader.h"

#include "Platform/X11Clipboard.h"
#include "Support/ClipboardOwners.h"
#include "Support/RunUntil.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

// The reader against owners that send a large format slowly but steadily, or stop halfway: a
// transfer that keeps making progress is read to its end however long it takes, and only an
// owner that falls silent ends one early. Each owner is a separate X client.

namespace {

// One format read through the reader, handed back to the GUI thread's test.
struct ReadOutcome
{
    std::mutex mutex;
    bool done = false;
    QByteArray bytes;
    qint64 elapsedMs = 0;
};

std::shared_ptr<ReadOutcome> readFormat(X11ClipboardReader& reader, const QString& mimeType)
{
    auto outcome = std::make_shared<ReadOutcome>();
    reader.read([outcome, mimeType](const ClipboardSource& source) {
        QElapsedTimer clock;
        clock.start();
        source.formats();
        QByteArray bytes = source.data(mimeType);
        std::lock_guard lock(outcome->mutex);
        outcome->bytes = std::move(bytes);
        outcome->elapsedMs = clock.elapsed();
        outcome->done = true;
    });
    return outcome;
}

bool finished(const std::shared_ptr<ReadOutcome>& outcome)
{
    std::lock_guard lock(outcome->mutex);
    return outcome->done;
}

QByteArray digits(qsizetype size)
{
    QByteArray bytes = QByteArray("0123456789").repeated(size / 10 + 1);
    bytes.truncate(size);
    return bytes;
}

} // namespace

TEST(X11ClipboardReaderTest, ASteadyTransferOutlastsTheReadsDeadlineAndASilentOneEndsAtTheSilence)
{
    // Deadlines short enough that the steady owner's transfer outlasts the read's whole budget
    // several times over, while each of its pauses stays well inside the silence limit.
    X11ClipboardReader::Limits limits;
    limits.requestTimeoutMs = 1000;
    limits.changeTimeoutMs = 500;
    limits.silenceTimeoutMs = 1500;
    X11ClipboardReader reader(limits);
    X11Clipboard counter;
    ClipboardOwners owners;

    struct Case
    {
        const char* name;
        QStringList arguments;
        QByteArray expected;
    };
    const Case cases[] = {
        // 40 pieces, 60 ms apart: more than two seconds of progress.
        { "sends 40 pieces, each after a pause",
            { "--mode", "incr", "--type", "text/plain", "--size", "163840", "--chunk", "4096",
                "--delay-ms", "60" },
            digits(163840) },
        { "sends one piece and then nothing",
            { "--mode", "stall-mid", "--type", "text/plain", "--size", "163840", "--chunk",
                "4096" },
            QByteArray() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owners.start(QStringLiteral("hostile-clipboard-owner"), counter, c.arguments);
        const auto outcome = readFormat(reader, QStringLiteral("text/plain"));
        ASSERT_TRUE(runUntil([&] { return finished(outcome); }, 30000));
        EXPECT_EQ(outcome->bytes.size(), c.expected.size());
        EXPECT_TRUE(outcome->bytes == c.expected);
        if (c.expected.isEmpty()) {
            // Given up at the silence, not waited on for ever.
            EXPECT_GE(outcome->elapsedMs, limits.silenceTimeoutMs);
        } else {
            EXPECT_GT(outcome->elapsedMs, limits.changeTimeoutMs);
        }
        owners.stopAll();
    }

    // After the silent owner the reader reads the next one as usual.
    owners.start(counter, { "--text", "text/plain=after the silence" });
    const auto after = readFormat(reader, QStringLiteral("text/plain"));
    ASSERT_TRUE(runUntil([&] { return finished(after); }, 30000));
    EXPECT_EQ(after->bytes, QByteArray("after the silence"));
}
