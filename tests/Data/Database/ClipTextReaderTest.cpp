#include "Data/Database/ClipTextReader.h"

#include "Data/Database/ClipRepository.h"
#include "Support/ProcessThreads.h"
#include "Support/RawDatabase.h"
#include "Support/RunUntil.h"
#include "Support/StallMeter.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

// The whole text of one clip read on the reader's threads: exactly what is stored, only the
// newest read answered, the repository's writes let through while a long text is read, and
// no thread kept while no read comes.

namespace {

// How many of this process's open files are the history file: one for each connection.
int openedHere(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    int opened = 0;
    for (const QString& fd : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        opened += QFileInfo(descriptors.filePath(fd)).symLinkTarget() == canonical ? 1 : 0;
    }
    return opened;
}

class ClipTextReaderTest : public ::testing::Test
{
protected:
    QString databasePath() const { return m_dir.filePath(QStringLiteral("clips.sqlite")); }

    ClipItem add(std::optional<QString> text, ClipType type = ClipType::text)
    {
        ClipItem item;
        item.id = ClipItem::newId();
        item.createdAt = 1700000000.0 + (++m_added);
        item.type = type;
        item.plainText = std::move(text);
        item.contentHash = QString(64, QLatin1Char('0'));
        EXPECT_TRUE(repository.insert(item).ok());
        return item;
    }

    // Reads and waits for the answer to this read; absent when none came.
    std::optional<std::optional<QString>> read(ClipTextReader& reader, const QString& id)
    {
        QSignalSpy answers(&reader, &ClipTextReader::finished);
        const quint64 ticket = reader.read(id);
        if (!answers.wait(20000))
            return std::nullopt;
        EXPECT_EQ(answers.first().at(0).toULongLong(), ticket);
        EXPECT_EQ(answers.first().at(1).toString(), id);
        return answers.first().at(2).value<std::optional<QString>>();
    }

    QTemporaryDir m_dir;
    ClipRepository repository { databasePath() };
    int m_added = 0;
};

} // namespace

TEST_F(ClipTextReaderTest, ReadsExactlyTheStoredText)
{
    QString mixed;
    while (mixed.size() < 6'000'000)
        mixed += QStringLiteral("caf\u00E9 \U0001F600 e\u0301 \u4E2D ") + QChar(0) + u'\n';
    struct Case
    {
        const char* label;
        std::optional<QString> stored;
    };
    for (const Case& c : { Case { "short", QStringLiteral("hello") }, Case { "empty", QString() },
             Case { "6 MB of mixed scripts with NUL", mixed }, Case { "no text", std::nullopt } }) {
        SCOPED_TRACE(c.label);
        ClipTextReader reader(databasePath());
        const ClipItem clip = add(c.stored, c.stored ? ClipType::text : ClipType::media);
        const auto answer = read(reader, clip.id);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->has_value(), c.stored.has_value());
        if (c.stored && *answer) {
            EXPECT_EQ((*answer)->size(), c.stored->size());
            EXPECT_TRUE(**answer == *c.stored);
        }
    }
    ClipTextReader reader(databasePath());
    EXPECT_EQ(read(reader, QStringLiteral("no such clip")),
        std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST_F(ClipTextReaderTest, OnlyTheNewestReadIsAnsweredAndTheGuiThreadNeverWaits)
{
    const ClipItem first = add(QStringLiteral("first"));
    const ClipItem second = add(QStringLiteral("second"));
    ClipTextReader reader(databasePath());
    QSignalSpy answers(&reader, &ClipTextReader::finished);

    // Asked one after another before the event loop turns: only the last is answered.
    reader.read(first.id);
    const quint64 newest = reader.read(second.id);
    EXPECT_TRUE(answers.isEmpty()) << "answered before the call returned";
    ASSERT_TRUE(answers.wait(20000));
    // A later read's answer follows any the superseded one would have had.
    const auto answeredTicket = [&](quint64 ticket) {
        return runUntil(
            [&] { return !answers.isEmpty() && answers.last().at(0).toULongLong() == ticket; },
            30000);
    };
    const quint64 marker = reader.read(second.id);
    ASSERT_TRUE(answeredTicket(marker));
    ASSERT_EQ(answers.count(), 2) << "the superseded read is never answered";
    EXPECT_EQ(answers.first().at(0).toULongLong(), newest);
    EXPECT_EQ(answers.first().at(2).value<std::optional<QString>>(), QStringLiteral("second"));

    // Cancelled before the event loop turned: no answer.
    answers.clear();
    reader.read(first.id);
    reader.cancel();
    const quint64 afterCancel = reader.read(second.id);
    ASSERT_TRUE(answeredTicket(afterCancel));
    EXPECT_EQ(answers.count(), 1);
}

TEST_F(ClipTextReaderTest, WritesGoThroughWhileALongTextIsRead)
{
    const ClipItem big = add(QString(64'000'000, QLatin1Char('w')));
    // The text's 64 MB go into the database file now: left in the log, the first small write
    // below would copy them there itself, holding the GUI thread by the test's own doing while
    // the read runs (the program's writes of that size go through its writer thread).
    ASSERT_TRUE(RawDatabase(databasePath()).exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    ClipTextReader reader(databasePath());
    QSignalSpy answers(&reader, &ClipTextReader::finished);
    int written = 0;
    // Counted over every round: a machine that starves the GUI thread for the length of one
    // read is no fault, but writes that waited for the reader would leave no turn in any round.
    int turnsWhileReading = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const quint64 ticket = reader.read(big.id);
        const auto answered
            = [&] { return !answers.isEmpty() && answers.last().at(0).toULongLong() == ticket; };
        // A quiet machine reads and decodes the 64 MB over many of the meter's ticks. A write
        // that waited for the reader would return only once the read is done, and the answer
        // would then come in before the loop has turned twice.
        StallMeter meter;
        meter.watch([&] { return !answered(); });
        // A write at every turn of the event loop until the text is in: some land before the
        // read begins, others while it reads or decodes.
        ASSERT_TRUE(runUntil(
            [&] {
                add(QStringLiteral("written while reading"));
                ++written;
                return answered();
            },
            30000));
        turnsWhileReading += meter.turnsWhileUnderWay();
        EXPECT_EQ(answers.last().at(2).value<std::optional<QString>>()->size(), 64'000'000);
    }
    EXPECT_GE(turnsWhileReading, 2 * 10) << "writes waited for the reader";
    RawDatabase raw(databasePath());
    EXPECT_EQ(raw.rows("SELECT count(*) FROM clips"), QStringList { QString::number(1 + written) });
}

TEST_F(ClipTextReaderTest, AnIdleReaderKeepsNoThreadAndAnswersTheNextRead)
{
    using namespace std::chrono_literals;
    const ClipItem clip = add(QStringLiteral("kept"));
    const int threads = ProcessThreads::count();
    const int opened = openedHere(databasePath());
    ClipTextReader reader(databasePath(), 50ms);
    EXPECT_EQ(ProcessThreads::count(), threads) << "a thread before the first read";
    for (const char* pass : { "first read", "read after the threads ended" }) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(
            read(reader, clip.id), std::optional<std::optional<QString>>(QStringLiteral("kept")));
        // The reading thread, its connection with it, and the decoding thread.
        EXPECT_TRUE(runUntil(
            [&] {
                return ProcessThreads::count() == threads && openedHere(databasePath()) == opened;
            },
            20000));
    }
}
