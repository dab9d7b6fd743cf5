#include "Data/Database/ClipSearcher.h"

#include "Data/Database/ClipRepository.h"
#include "Support/ProcessThreads.h"
#include "Support/RawDatabase.h"
#include "Support/RunUntil.h"
#include "Support/StallMeter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

// Searches of the clip list: the repository's own query and the searching thread select
// exactly the clips the LIKE rule selects (wildcards and the escape character literal, ASCII
// letters in either case), only the newest of several searches is answered, the GUI thread
// never waits for one, writes are let through while one runs, and a searcher left idle keeps
// neither its thread nor its connections.

namespace {

QStringList idsOf(const QList<ClipItem>& items)
{
    QStringList ids;
    for (const ClipItem& item : items) {
        ids << item.id;
    }
    return ids;
}

// The rule itself, in SQLite's own words.
QStringList likeRule(RawDatabase& db, const QString& search, ClipFilter filter)
{
    QByteArray sql = "SELECT id FROM clips WHERE 1";
    QStringList bound;
    if (!search.trimmed().isEmpty()) {
        QString escaped;
        for (const QChar c : search) {
            if (c == u'\\' || c == u'%' || c == u'_') {
                escaped += u'\\';
            }
            escaped += c;
        }
        sql += " AND plain_text LIKE ? ESCAPE '\\'";
        bound << QStringLiteral("%") + escaped + QStringLiteral("%");
    }
    if (filter == ClipFilter::text) {
        sql += " AND type IN ('text', 'rtf', 'html')";
    }
    sql += " ORDER BY is_pinned DESC, created_at DESC LIMIT 100";
    return db.rows(sql.constData(), bound);
}

class ClipSearcherTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString databasePath() const { return m_dir.filePath(QStringLiteral("clips.sqlite")); }

    ClipItem add(ClipType type, std::optional<QString> text)
    {
        ClipItem item;
        item.id = QStringLiteral("clip-%1").arg(++m_added, 3, 10, QLatin1Char('0'));
        item.createdAt = 1700000000.0 + m_added;
        item.type = type;
        item.plainText = std::move(text);
        item.contentHash = QString(64, QLatin1Char('0'));
        EXPECT_TRUE(repository.insert(item).ok()) << qPrintable(item.id);
        return item;
    }

    // Starts a search and waits for its own answer; absent when none came.
    std::optional<QStringList> searched(
        ClipSearcher& searcher, const QString& text, ClipFilter filter)
    {
        QSignalSpy answers(&searcher, &ClipSearcher::finished);
        const quint64 ticket = searcher.search(text, filter, 100);
        if (!answers.wait(20000)) {
            return std::nullopt;
        }
        if (answers.first().at(0).toULongLong() != ticket) {
            ADD_FAILURE() << "answered another search";
        }
        return idsOf(answers.first().at(1).value<QList<ClipItem>>());
    }

    // Whether the history file is mapped into this process, which only a search's connection
    // does; the file then counts as the program's own memory. (The WAL index beside it, "-shm",
    // is mapped by every connection and stays small.)
    bool mapped() const
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray path = QFile::encodeName(databasePath());
        for (const QByteArray& line : maps.readAll().split('\n')) {
            if (line.endsWith(path)) {
                return true;
            }
        }
        return false;
    }

    // The rows go into the database file itself, not only its WAL, so that a search reads them
    // through the mapping.
    void checkpoint()
    {
        RawDatabase raw(databasePath());
        ASSERT_TRUE(raw.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

    QTemporaryDir m_dir;
    ClipRepository repository { databasePath() };
    int m_added = 0;
};

} // namespace

TEST_F(ClipSearcherTest, SearchesSelectExactlyWhatTheLikeRuleSelects)
{
    const QString words = QStringLiteral("invoice meeting deploy kernel budget ").repeated(8000);
    // A long text whose words straddle the points where a scan of a long text pauses.
    const QString slices = QString((4 << 20) - 3, QLatin1Char('x')) + QStringLiteral("BoundaryY");
    const QList<std::pair<ClipType, std::optional<QString>>> corpus = {
        { ClipType::text, QStringLiteral("500") },
        { ClipType::text, QStringLiteral("50%") },
        { ClipType::text, QStringLiteral("a_c and abc") },
        { ClipType::text, QStringLiteral("ABC") },
        { ClipType::text, QStringLiteral("x a y") },
        { ClipType::text, QStringLiteral("xay") },
        { ClipType::text, QStringLiteral("C:\\dir\\file") },
        { ClipType::text, QStringLiteral("caf\u00E9") },
        { ClipType::text, QStringLiteral("CAF\u00C9") },
        { ClipType::text, QStringLiteral("stra\u00DFe STRASSE") },
        { ClipType::text, QStringLiteral("\u0130stanbul") },
        { ClipType::text, QStringLiteral("5 \u212A is cold") },
        { ClipType::text, QStringLiteral("smile \U0001F600 wide") },
        { ClipType::text, QStringLiteral("before") + QChar(0) + QStringLiteral("after needle") },
        { ClipType::text, QStringLiteral("multi\nline\ttext \"quoted\" 'single'") },
        { ClipType::text, QString() },
        { ClipType::text, words + QStringLiteral("Needle at the end") },
        { ClipType::text, slices },
        { ClipType::rtf, QStringLiteral("foo rich") },
        { ClipType::html, QStringLiteral("<p>foo</p>") },
        { ClipType::document, QStringLiteral("/home/u/foo.pdf") },
        { ClipType::media, std::nullopt },
    };
    for (const auto& [type, text] : corpus) {
        add(type, text);
    }
    const QStringList searches = {
        QString(),
        QStringLiteral(" \t "),
        QStringLiteral("%"),
        QStringLiteral("%%"),
        QStringLiteral("_"),
        QStringLiteral("a_c"),
        QStringLiteral("50%"),
        QStringLiteral("\\"),
        QStringLiteral("\\d"),
        QStringLiteral("\\%"),
        QStringLiteral("aBc"),
        QStringLiteral("c"),
        QStringLiteral("C:"),
        QStringLiteral("\u00E9"),
        QStringLiteral("\u00C9"),
        QStringLiteral("caf"),
        QStringLiteral("\u00DF"),
        QStringLiteral("ss"),
        QStringLiteral("i"),
        QStringLiteral("k"),
        QStringLiteral("\u212A"),
        QStringLiteral(" a "),
        QStringLiteral("x"),
        QStringLiteral("xa"),
        QStringLiteral("\U0001F600"),
        QStringLiteral("\U0001F600 W"),
        QStringLiteral("needle"),
        QStringLiteral("NEEDLE AT"),
        QStringLiteral("after"),
        QStringLiteral("before") + QChar(0),
        QStringLiteral("xboundaryy"),
        QStringLiteral("line\ttext"),
        QStringLiteral("\n"),
        QStringLiteral("\"quoted\" '"),
        QStringLiteral("' OR 1=1 --"),
        QStringLiteral("foo"),
        QStringLiteral("kernel budget invoice"),
    };
    RawDatabase raw(databasePath());
    ClipSearcher searcher(databasePath(), ClipRepository::kListTextPrefix);
    for (const ClipFilter filter : { ClipFilter::all, ClipFilter::text }) {
        for (const QString& search : searches) {
            SCOPED_TRACE(QStringLiteral("search \"%1\" filter %2")
                             .arg(search, rawValue(filter))
                             .toStdString());
            const QStringList expected = likeRule(raw, search, filter);
            EXPECT_EQ(idsOf(repository.fetch(search, filter, 100).value()), expected);
            EXPECT_EQ(searched(searcher, search, filter), expected);
        }
    }
}

TEST_F(ClipSearcherTest, OnlyTheNewestSearchIsAnsweredAndTheGuiThreadNeverWaits)
{
    const ClipItem alpha = add(ClipType::text, QStringLiteral("alpha"));
    add(ClipType::text, QStringLiteral("also"));
    add(ClipType::text, QStringLiteral("beta"));
    {
        // Older long texts no search matches, so that each search reads for a while: 64 MB,
        // which a quiet machine scans in tens of milliseconds, many of the meter's ticks.
        RawDatabase raw(databasePath());
        ASSERT_TRUE(raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 16) INSERT INTO clips (id, created_at, type, plain_text, "
                             "content_hash) SELECT 'long-' || i, i, 'text', "
                             "printf('%.*c', 4194304, 'w'), 'h' FROM n"));
    }
    ClipSearcher searcher(databasePath(), ClipRepository::kListTextPrefix);
    QSignalSpy answers(&searcher, &ClipSearcher::finished);

    // Asked one after another before the event loop turns: whatever the thread got through,
    // only the last is answered. Searched on the GUI thread, or waited for there, the answer
    // would be in before the loop turned twice with the search still unanswered.
    StallMeter meter;
    meter.watch([&] { return answers.isEmpty(); });
    searcher.search(QStringLiteral("a"), ClipFilter::all, 100);
    searcher.search(QStringLiteral("al"), ClipFilter::all, 100);
    const quint64 newest = searcher.search(QStringLiteral("alp"), ClipFilter::all, 100);
    EXPECT_TRUE(answers.isEmpty()) << "answered before the call returned";
    ASSERT_TRUE(answers.wait(20000));
    EXPECT_GE(meter.turnsWhileUnderWay(), 2) << "the GUI thread waited for a search";
    // A later search's answer follows any a superseded one would have had.
    const quint64 marker = searcher.search(QStringLiteral("beta"), ClipFilter::all, 100);
    ASSERT_TRUE(runUntil(
        [&] { return !answers.isEmpty() && answers.last().at(0).toULongLong() == marker; }, 30000));
    ASSERT_EQ(answers.count(), 2) << "the superseded searches are never answered";
    EXPECT_EQ(answers.first().at(0).toULongLong(), newest);
    EXPECT_EQ(idsOf(answers.first().at(1).value<QList<ClipItem>>()), QStringList { alpha.id });

    // A search cancelled before it could run is not answered either.
    searcher.search(QStringLiteral("beta"), ClipFilter::all, 100);
    searcher.cancel();
    EXPECT_EQ(searched(searcher, QStringLiteral("also"), ClipFilter::all)->size(), 1);
    EXPECT_EQ(answers.count(), 3) << "the first, the later one's and the last's";
}

TEST_F(ClipSearcherTest, ALongListArrivesFirstPageFirstAndASupersededOneStopsThere)
{
    constexpr int page = 8;
    {
        // Older long texts no search matches: a search reads on through them after its page.
        RawDatabase raw(databasePath());
        ASSERT_TRUE(raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 4) INSERT INTO clips (id, created_at, type, plain_text, "
                             "content_hash) SELECT 'long-' || i, i, 'text', "
                             "printf('%.*c', 4194304, 'w'), 'h' FROM n"));
    }
    for (int i = 0; i < 5 * page; ++i) {
        add(ClipType::text, QStringLiteral("match %1").arg(i));
    }
    RawDatabase raw(databasePath());
    ClipSearcher searcher(databasePath(), ClipRepository::kListTextPrefix);
    struct Answer
    {
        quint64 ticket;
        QStringList ids;
        bool complete;
    };
    QList<Answer> answers;
    std::function<void(const Answer&)> onAnswer;
    QObject::connect(&searcher, &ClipSearcher::finished,
        [&](quint64 ticket, const QList<ClipItem>& clips, bool complete) {
            answers.append({ ticket, idsOf(clips), complete });
            if (onAnswer) {
                onAnswer(answers.last());
            }
        });
    const auto answered = [&](quint64 ticket) {
        return runUntil(
            [&] {
                return std::any_of(answers.begin(), answers.end(),
                    [&](const Answer& a) { return a.ticket == ticket && a.complete; });
            },
            30000);
    };

    // More than a page: the start of the list, then exactly the whole of it.
    const QStringList expected = likeRule(raw, QStringLiteral("match"), ClipFilter::all);
    ASSERT_EQ(expected.size(), 5 * page);
    const quint64 ticket = searcher.search(QStringLiteral("match"), ClipFilter::all, 100, page);
    ASSERT_TRUE(answered(ticket));
    ASSERT_EQ(answers.size(), 2);
    EXPECT_FALSE(answers[0].complete);
    EXPECT_EQ(answers[0].ids, expected.mid(0, page + 1));
    EXPECT_EQ(answers[1].ids, expected);

    // A list no longer than the page is answered once.
    answers.clear();
    const quint64 single = searcher.search(QStringLiteral("match 7"), ClipFilter::all, 100, page);
    ASSERT_TRUE(answered(single));
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].ids.size(), 1);

    // A newer search the moment the first page is in: the older list never arrives whole.
    answers.clear();
    quint64 newer = 0;
    onAnswer = [&](const Answer& answer) {
        if (!newer && !answer.complete) {
            newer = searcher.search(QStringLiteral("match 1"), ClipFilter::all, 100, page);
        }
    };
    const quint64 older = searcher.search(QStringLiteral("match"), ClipFilter::all, 100, page);
    ASSERT_TRUE(runUntil([&] { return newer != 0; }, 20000));
    ASSERT_TRUE(answered(newer));
    // A later search's answer follows any of the superseded list's.
    onAnswer = {};
    const quint64 marker = searcher.search(QStringLiteral("match 2"), ClipFilter::all, 100, page);
    ASSERT_TRUE(answered(marker));
    answers.removeIf([&](const Answer& answer) { return answer.ticket == marker; });
    for (const Answer& answer : answers) {
        EXPECT_TRUE(answer.ticket == newer || !answer.complete) << "the superseded list arrived";
    }
    EXPECT_EQ(answers.last().ids, likeRule(raw, QStringLiteral("match 1"), ClipFilter::all));
    EXPECT_EQ(answers.first().ticket, older);
}

TEST_F(ClipSearcherTest, AFinishedSearchLetsGoOfTheMappedFileUntilTheNextOne)
{
    add(ClipType::text, QStringLiteral("needle in a text"));
    add(ClipType::text, QStringLiteral("something else"));
    checkpoint();
    ClipSearcher searcher(databasePath(), ClipRepository::kListTextPrefix);

    EXPECT_EQ(
        searched(searcher, QStringLiteral("needle"), ClipFilter::all), QStringList { "clip-001" });
    EXPECT_TRUE(mapped());

    searcher.endSearching();
    EXPECT_TRUE(runUntil([&] { return !mapped(); }, 20000));

    // A listing is no search: the file stays unmapped. The next search maps it again.
    EXPECT_EQ(
        searched(searcher, QString(), ClipFilter::all), (QStringList { "clip-002", "clip-001" }));
    EXPECT_FALSE(mapped());
    EXPECT_EQ(
        searched(searcher, QStringLiteral("else"), ClipFilter::all), QStringList { "clip-002" });
    EXPECT_TRUE(mapped());
}

TEST_F(ClipSearcherTest, WritesGoThroughWhileSearchesReadLongTexts)
{
    // Long texts, so that each search holds the file for a while.
    {
        RawDatabase raw(databasePath());
        ASSERT_TRUE(raw.exec("BEGIN"));
        ASSERT_TRUE(raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 16) INSERT INTO clips (id, created_at, type, plain_text, "
                             "content_hash) SELECT 'long-' || i, i, 'text', "
                             "printf('%.*c', 4194304, 'w') || ' end', 'h' FROM n"));
        ASSERT_TRUE(raw.exec("COMMIT"));
    }
    ClipSearcher searcher(databasePath(), ClipRepository::kListTextPrefix);
    QSignalSpy answers(&searcher, &ClipSearcher::finished);
    const auto answered = [&](quint64 ticket) {
        return !answers.isEmpty() && answers.last().at(0).toULongLong() == ticket;
    };
    int written = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const quint64 ticket
            = searcher.search(QStringLiteral("no such words"), ClipFilter::all, 100);
        // A write at every turn of the event loop until the search is answered: some land while
        // it is still being set up, others in the middle of its scan.
        ASSERT_TRUE(runUntil(
            [&] {
                add(ClipType::text, QStringLiteral("written while searching"));
                ++written;
                return answered(ticket);
            },
            30000));
        EXPECT_TRUE(answers.last().at(1).value<QList<ClipItem>>().isEmpty());
    }
    const quint64 last = searcher.search(QStringLiteral(" END"), ClipFilter::all, 100);
    ASSERT_TRUE(runUntil([&] { return answered(last); }, 60000));
    EXPECT_EQ(answers.last().at(1).value<QList<ClipItem>>().size(), 16);
    RawDatabase raw(databasePath());
    EXPECT_EQ(
        raw.rows("SELECT count(*) FROM clips"), QStringList { QString::number(16 + written) });
}

TEST_F(ClipSearcherTest, AnIdleSearcherKeepsNeitherThreadNorConnectionAndAnswersTheNextSearch)
{
    using namespace std::chrono_literals;
    add(ClipType::text, QStringLiteral("needle in a text"));
    add(ClipType::text, QStringLiteral("something else"));
    checkpoint();
    const int threads = ProcessThreads::count();
    ClipSearcher searcher(databasePath(), ClipRepository::kListTextPrefix, 500ms);
    EXPECT_EQ(ProcessThreads::count(), threads) << "a thread before the first search";

    for (const char* pass : { "first search", "search after the thread ended" }) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(searched(searcher, QStringLiteral("needle"), ClipFilter::all),
            QStringList { "clip-001" });
        EXPECT_TRUE(mapped());
        // No endSearching(): the idle thread closes its connections itself as it ends.
        EXPECT_TRUE(
            runUntil([&] { return ProcessThreads::count() == threads && !mapped(); }, 20000));
    }
    // A listing after the end opens what it needs again, too.
    EXPECT_EQ(
        searched(searcher, QString(), ClipFilter::all), (QStringList { "clip-002", "clip-001" }));
}
