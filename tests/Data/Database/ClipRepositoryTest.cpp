/*
 * Tests ClipRepository against real SQLite files in a temporary folder: the schema, journal mode
 * and file modes of a new history, the upgrade of an older one, exact round trips, search and
 * filter rules, listing order and limits, pruning, text edits, clearing by filter, behaviour while
 * another connection holds an exclusive lock, setting aside unreadable files, open failures, and
 * the shortened texts in listings. RawDatabase opens the same file directly to check what the
 * repository wrote or to plant rows it would not write. LogCapture records Qt log lines where a
 * message, or the lack of one, is part of the expected behaviour.
 */
#include "Data/Database/ClipRepository.h"

#include "Data/Payloads/PayloadStore.h"
#include "Support/RawDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// The lines are static because qInstallMessageHandler takes a plain function with no context
// pointer, so only one capture can be collecting at a time.
struct CapturedLog
{
    static inline QStringList lines;
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Each line is the category, a colon and the message, which lets a test match a whole line
        // from the database log category.
        lines << QString::fromUtf8(context.category) + QStringLiteral(": ") + message;
    }
};

// Clears earlier lines and installs the handler for its lifetime, then puts back whatever handler
// was there before.
class LogCapture
{
public:
    LogCapture()
    {
        CapturedLog::lines.clear();
        m_previous = qInstallMessageHandler(&CapturedLog::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList& lines() const { return CapturedLog::lines; }

private:
    QtMessageHandler m_previous = nullptr;
};

// Every clip gets the same 64-character hash; a test that edits text compares against it to tell
// an updated hash from an untouched one, and inserting many clips with that one hash succeeds.
ClipItem makeClip(const QString& id, double createdAt, ClipType type, std::optional<QString> text,
    bool pinned = false)
{
    ClipItem item;
    item.id = id;
    item.createdAt = createdAt;
    item.type = type;
    item.plainText = std::move(text);
    item.isPinned = pinned;
    item.contentHash = QString(64, QLatin1Char('0'));
    return item;
}

QStringList idsOf(const QList<ClipItem>& items)
{
    QStringList ids;
    for (const ClipItem& item : items) {
        ids << item.id;
    }
    return ids;
}

// Returns the permission bits, setuid, setgid and sticky included, or 0 when stat fails, so a
// missing file fails a 0600 check instead of passing. stat follows links to the file they name.
mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ClipRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString databasePath() const { return m_dir.filePath(QStringLiteral("clips.sqlite")); }

    // Stops at the first insert that fails, naming the clip's id in the message.
    void insertAll(ClipRepository& repository, const QList<ClipItem>& items)
    {
        for (const ClipItem& item : items) {
            ASSERT_TRUE(repository.insert(item).ok()) << qPrintable(item.id);
        }
    }

    QTemporaryDir m_dir;
};

TEST_F(ClipRepositoryTest, FreshDatabaseGetsTheTableAndIndexesInAnOwnerOnlyFile)
{
    // Each row reads type|name|sql; the index SQLite makes for the primary key has no SQL, which
    // RawDatabase prints as <null>.
    const QStringList expected = {
        QStringLiteral("table|clips|CREATE TABLE clips (\n"
                       "    id TEXT PRIMARY KEY,\n"
                       "    created_at REAL NOT NULL,\n"
                       "    type TEXT NOT NULL,\n"
                       "    plain_text TEXT,\n"
                       "    payload_path TEXT,\n"
                       "    source_app TEXT,\n"
                       "    is_pinned INTEGER DEFAULT 0,\n"
                       "    content_hash TEXT,\n"
                       "    origin TEXT NOT NULL DEFAULT 'original',\n"
                       "    derived_from_clip_id TEXT\n"
                       ")"),
        QStringLiteral("index|idx_clips_created_at|CREATE INDEX idx_clips_created_at ON "
                       "clips(created_at)"),
        QStringLiteral(
            "index|idx_clips_listing_columns|CREATE INDEX idx_clips_listing_columns ON "
            "clips(is_pinned, created_at, id, type, payload_path, source_app, content_hash, "
            "origin, derived_from_clip_id)"),
        QStringLiteral("index|idx_clips_plain_text|CREATE INDEX idx_clips_plain_text ON "
                       "clips(plain_text)"),
        QStringLiteral("index|idx_clips_type|CREATE INDEX idx_clips_type ON clips(type)"),
        QStringLiteral("index|sqlite_autoindex_clips_1|<null>"),
    };
    // Sorting on type = 'index' puts the table first, as false sorts before true, then orders by
    // name.
    const char* schemaQuery
        = "SELECT type, name, sql FROM sqlite_master ORDER BY type = 'index', name";

    {
        // The write-ahead log exists only while a connection is open, so its mode is checked
        // inside this scope.
        ClipRepository repository(databasePath());
        // The WAL files SQLite makes beside the database take its mode.
        EXPECT_EQ(modeOf(databasePath() + "-wal"), 0600u);
    }
    EXPECT_EQ(modeOf(databasePath()), 0600u);
    {
        RawDatabase raw(databasePath());
        EXPECT_EQ(raw.rows(schemaQuery), expected);
        EXPECT_EQ(raw.rows("PRAGMA journal_mode"), QStringList { "wal" });
    }

    // Opening again runs the same statements; the column additions fail quietly.
    LogCapture log;
    // Reopening an existing history must log nothing, even though the statements that add columns
    // fail on a table that already has them.
    ClipRepository again(databasePath());
    EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join(QLatin1Char('\n')));
    RawDatabase raw(databasePath());
    EXPECT_EQ(raw.rows(schemaQuery), expected);
    EXPECT_TRUE(again.fetch(QString(), ClipFilter::all, 10).value().isEmpty());
}

// The chain is clips.sqlite to hop.sqlite to elsewhere/real.sqlite, and the target does not exist
// yet. The database and the -wal and -shm files SQLite adds must appear beside the real target
// with mode 0600.
TEST_F(ClipRepositoryTest, HistoryBehindALinkIsCreatedOwnerOnlyWithItsLogs)
{
    // clips.sqlite a link (through a second link) to a file not made yet in another folder.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("elsewhere")));
    const QString real = m_dir.filePath(QStringLiteral("elsewhere/real.sqlite"));
    ASSERT_TRUE(QFile::link(real, m_dir.filePath(QStringLiteral("hop.sqlite"))));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("hop.sqlite")), databasePath()));

    ClipRepository repository(databasePath());
    insertAll(
        repository, { makeClip(QStringLiteral("a"), 1, ClipType::text, QStringLiteral("x")) });
    for (const QString& path :
        { real, real + QStringLiteral("-wal"), real + QStringLiteral("-shm") })
        EXPECT_EQ(modeOf(path), 0600u) << qPrintable(path);
    EXPECT_EQ(repository.fetch(QString(), ClipFilter::all, 10).value().size(), 1);
}

TEST_F(ClipRepositoryTest, OlderDatabaseGainsTheNewColumnsAndMediaTypesOnOpen)
{
    QFile script(
        QStringLiteral(VELLISENT_TEST_SOURCE_DIR "/Data/fixtures/clips-before-origin.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    {
        RawDatabase raw(databasePath());
        ASSERT_TRUE(raw.exec(script.readAll()));
    }

    {
        RawDatabase raw(databasePath());
        // The fixture leaves the old file in delete journal mode, so the switch to WAL checked
        // below is done by the repository.
        ASSERT_EQ(raw.rows("PRAGMA journal_mode"), QStringList { "delete" });
    }

    ClipRepository repository(databasePath());

    // The file of the previous version is upgraded where it lies, journal mode included.
    RawDatabase raw(databasePath());
    EXPECT_EQ(raw.rows("PRAGMA journal_mode"), QStringList { "wal" });
    EXPECT_EQ(raw.rows("PRAGMA integrity_check"), QStringList { "ok" });
    EXPECT_EQ(raw.rows("SELECT name FROM pragma_table_info('clips') ORDER BY cid"),
        QStringList({ "id", "created_at", "type", "plain_text", "payload_path", "source_app",
            "is_pinned", "content_hash", "origin", "derived_from_clip_id" }));
    // The upgrade gives every old row the default origin and no derived clip, and re-types the
    // fixture's rows as listed here.
    EXPECT_EQ(raw.rows("SELECT id, type, origin, derived_from_clip_id FROM clips ORDER BY id"),
        QStringList({
            "OLD-IMAGE|media|original|<null>",
            "OLD-MKV-DOC|media|original|<null>",
            "OLD-PDF-DOC|document|original|<null>",
            "OLD-PNG-DOC|media|original|<null>",
            "OLD-PNG-NAME|document|original|<null>",
            "OLD-TEXT|text|original|<null>",
        }));

    const QList<ClipItem> items = repository.fetch(QString(), ClipFilter::all, 100).value();
    // Pinned first, then newest first; OLD-PNG-DOC leads because it is the pinned row.
    ASSERT_EQ(idsOf(items),
        QStringList({ "OLD-PNG-DOC", "OLD-PNG-NAME", "OLD-PDF-DOC", "OLD-MKV-DOC", "OLD-IMAGE",
            "OLD-TEXT" }));
    // Comparing the whole item also checks the fields the old schema lacked, such as origin, which
    // must come back as its default.
    ClipItem expectedText = makeClip(
        QStringLiteral("OLD-TEXT"), 1600000001.25, ClipType::text, QStringLiteral("hello"));
    expectedText.sourceApp = QStringLiteral("Terminal");
    expectedText.contentHash = QStringLiteral("h1");
    EXPECT_EQ(items.last(), expectedText);
    EXPECT_TRUE(items.first().isPinned);
    EXPECT_EQ(items[4].payloadPath, QStringLiteral("/old/payloads/OLD-IMAGE.png"));
}

TEST_F(ClipRepositoryTest, ClipsReadBackEqualToWhatWasStored)
{
    // The text holds a NUL, accented letters, an emoji and quotes, and the time has microseconds;
    // all must come back unchanged.
    ClipItem full = makeClip(ClipItem::newId(), 1700000000.123456, ClipType::html,
        QStringLiteral("zero\u0000byte, \u00E9t\u00E9 \U0001F600 and 'quotes'"), true);
    full.payloadPath = QStringLiteral("/data/payloads/x.html");
    full.sourceApp = QStringLiteral("Navigateur Web");
    full.origin = ClipOrigin::proDerived;
    full.derivedFromClipID = ClipItem::newId();
    full.contentHash
        = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Null text and, in the next clip, empty text are stored as different values and must stay
    // different when read back.
    ClipItem bare = makeClip(ClipItem::newId(), ClipItem::now(), ClipType::media, std::nullopt);
    ClipItem empty = makeClip(ClipItem::newId(), 1.0e-6, ClipType::text, QString());
    empty.sourceApp = QString();

    ClipRepository repository(databasePath());
    insertAll(repository, { full, bare, empty });

    // full is pinned and so comes first; bare, stamped now, is newer than empty at 1e-6 seconds.
    const QList<ClipItem> items = repository.fetch(QString(), ClipFilter::all, 10).value();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], full);
    EXPECT_EQ(items[1], bare);
    EXPECT_EQ(items[2], empty);
    // Equal sizes show the text was not cut at its NUL.
    EXPECT_EQ(items[0].plainText->size(), full.plainText->size());

    // A second insert with the same id fails on the primary key; the error carries SQLite's
    // message and extended code, and its false flag marks it as no system failure.
    const auto clash = repository.insert(full);
    ASSERT_FALSE(clash.ok());
    EXPECT_EQ(clash.error(),
        RepositoryError::executeFailed(QStringLiteral("UNIQUE constraint failed: clips.id"), false,
            SQLITE_CONSTRAINT_PRIMARYKEY));
    EXPECT_FALSE(clash.error().systemReason()) << "a clash is no fault of the system's";
}

TEST_F(ClipRepositoryTest, SearchAndFilterSelectTheExpectedClips)
{
    ClipRepository repository(databasePath());
    double t = 1700000000.0;
    // Each call moves the time one second on, so later clips are newer and the expected lists run
    // in reverse order of insertion.
    const auto clip = [&t](const char* id, ClipType type, std::optional<QString> text) {
        t += 1.0;
        return makeClip(QString::fromLatin1(id), t, type, std::move(text));
    };
    insertAll(repository,
        {
            clip("T500", ClipType::text, QStringLiteral("500")),
            clip("T50P", ClipType::text, QStringLiteral("50%")),
            clip("TABC", ClipType::text, QStringLiteral("abc")),
            clip("TAUC", ClipType::text, QStringLiteral("a_c")),
            clip("TUPPER", ClipType::text, QStringLiteral("ABC")),
            clip("TACUTE", ClipType::text, QStringLiteral("\u00E9")),
            clip("TSPACED", ClipType::text, QStringLiteral("x a y")),
            clip("TTIGHT", ClipType::text, QStringLiteral("xay")),
            clip("TBACKSLASH", ClipType::text, QStringLiteral("C:\\dir")),
            clip("RFOO", ClipType::rtf, QStringLiteral("foo rich")),
            clip("HFOO", ClipType::html, QStringLiteral("<p>foo</p>")),
            clip("DFOO", ClipType::document, QStringLiteral("/home/u/foo.pdf")),
            clip("MFOO", ClipType::media, QStringLiteral("/home/u/foo.mp4")),
            clip("MPICTURE", ClipType::media, std::nullopt),
        });
    const QStringList everything = { "MPICTURE", "MFOO", "DFOO", "HFOO", "RFOO", "TBACKSLASH",
        "TTIGHT", "TSPACED", "TACUTE", "TUPPER", "TAUC", "TABC", "T50P", "T500" };

    struct Case
    {
        QString search;
        ClipFilter filter;
        QStringList expected; // newest first
    };
    // A blank or whitespace-only search lists everything, while any other search is matched
    // untrimmed. The text filter covers rtf and html as well as text, and media and document
    // searches match the path held in plain text.
    const Case cases[] = {
        { QString(), ClipFilter::all, everything },
        { QStringLiteral(" \n\t "), ClipFilter::all, everything },
        // Wildcards typed by the user are taken literally.
        { QStringLiteral("50%"), ClipFilter::all, { "T50P" } },
        { QStringLiteral("%"), ClipFilter::all, { "T50P" } },
        { QStringLiteral("a_c"), ClipFilter::all, { "TAUC" } },
        { QStringLiteral("_"), ClipFilter::all, { "TAUC" } },
        { QStringLiteral("\\"), ClipFilter::all, { "TBACKSLASH" } },
        { QStringLiteral("\\d"), ClipFilter::all, { "TBACKSLASH" } },
        // ASCII letters match either case, other letters only themselves.
        { QStringLiteral("aBc"), ClipFilter::all, { "TUPPER", "TABC" } },
        { QStringLiteral("\u00C9"), ClipFilter::all, {} },
        { QStringLiteral("\u00E9"), ClipFilter::all, { "TACUTE" } },
        // The untrimmed text is matched, spaces included.
        { QStringLiteral(" a "), ClipFilter::all, { "TSPACED" } },
        { QStringLiteral("' OR 1=1 --"), ClipFilter::all, {} },
        { QStringLiteral("foo"), ClipFilter::all, { "MFOO", "DFOO", "HFOO", "RFOO" } },
        { QStringLiteral("foo"), ClipFilter::text, { "HFOO", "RFOO" } },
        { QStringLiteral("foo"), ClipFilter::media, { "MFOO" } },
        { QStringLiteral("foo"), ClipFilter::document, { "DFOO" } },
        { QString(), ClipFilter::media, { "MPICTURE", "MFOO" } },
        { QString(), ClipFilter::document, { "DFOO" } },
        { QStringLiteral("50"), ClipFilter::media, {} },
    };
    // The failure message names both the search and the filter, as the cases share one loop.
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(repository.fetch(c.search, c.filter, 100).value()), c.expected)
            << "search \"" << qPrintable(c.search) << "\" filter "
            << qPrintable(rawValue(c.filter));
    }
}

TEST_F(ClipRepositoryTest, PinnedClipsComeFirstThenNewestAndTheLimitCuts)
{
    ClipRepository repository(databasePath());
    insertAll(repository,
        {
            makeClip(QStringLiteral("OLD-PINNED"), 10.0, ClipType::text, QStringLiteral("a"), true),
            makeClip(QStringLiteral("OLDEST"), 5.0, ClipType::text, QStringLiteral("b")),
            makeClip(QStringLiteral("NEWEST"), 30.0, ClipType::text, QStringLiteral("c")),
            makeClip(QStringLiteral("NEW-PINNED"), 20.0, ClipType::text, QStringLiteral("d"), true),
            makeClip(QStringLiteral("MIDDLE"), 15.000001, ClipType::text, QStringLiteral("e")),
            makeClip(QStringLiteral("MIDDLE-EARLIER"), 15.0, ClipType::text, QStringLiteral("f")),
        });
    // The two pinned clips lead, newer first, then the rest newest first; MIDDLE at 15.000001
    // sorts before MIDDLE-EARLIER at 15, so a microsecond difference is kept.
    EXPECT_EQ(idsOf(repository.fetch(QString(), ClipFilter::all, 100).value()),
        QStringList(
            { "NEW-PINNED", "OLD-PINNED", "NEWEST", "MIDDLE", "MIDDLE-EARLIER", "OLDEST" }));
    EXPECT_EQ(idsOf(repository.fetch(QString(), ClipFilter::all, 1).value()),
        QStringList({ "NEW-PINNED" }));
    // The search is applied before the limit: of all clips only NEWEST holds "c".
    EXPECT_EQ(idsOf(repository.fetch(QStringLiteral("c"), ClipFilter::all, 1).value()),
        QStringList({ "NEWEST" }));
    // A limit of zero lists nothing rather than everything.
    EXPECT_TRUE(repository.fetch(QString(), ClipFilter::all, 0).value().isEmpty());
}

TEST_F(ClipRepositoryTest, PruneKeepsTheNewestUnpinnedAndReportsThePayloadsItDrops)
{
    PayloadStore payloads(m_dir.filePath(QStringLiteral("payloads")));
    ClipRepository repository(databasePath());
    QStringList paths;
    // Five media clips, CLIP-0 to CLIP-4, at times 100 to 104, each with its own payload file from
    // the store.
    for (int i = 0; i < 5; ++i) {
        const QString id = QStringLiteral("CLIP-%1").arg(i);
        // The file under a name of the store's own, which it alone removes.
        const auto path
            = payloads.write(QByteArray("png bytes"), ClipItem::newId(), QStringLiteral("png"));
        ASSERT_TRUE(path.ok()) << qPrintable(path.error());
        paths << path.value();
        ClipItem item = makeClip(id, 100.0 + i, ClipType::media, std::nullopt);
        item.payloadPath = path.value();
        insertAll(repository, { item });
    }
    // Pinned and oldest of all: never pruned, never counted.
    ClipItem pinned = makeClip(QStringLiteral("PINNED"), 1.0, ClipType::media, std::nullopt, true);
    pinned.payloadPath = payloads.write("pinned", pinned.id, QStringLiteral("png")).value();
    // Unreadable rows are never listed but still count and go.
    {
        RawDatabase raw(databasePath());
        // Rows the listing skips: ODD-TYPE has a type no filter knows, NO-HASH has no hash.
        ASSERT_TRUE(raw.exec("INSERT INTO clips (id, created_at, type, content_hash) VALUES "
                             "('ODD-TYPE', 50.0, 'video', 'h'), ('NO-HASH', 99.5, 'text', NULL)"));
    }
    insertAll(repository, { pinned });
    // Six listed: the five clips and the pinned one, without the two planted rows.
    EXPECT_EQ(repository.fetch(QString(), ClipFilter::all, 100).value().size(), 6);

    // Zero and negative limits prune nothing and report no paths.
    for (const int limit : { 0, -1, -500 }) {
        EXPECT_TRUE(repository.payloadPathsBeyondLimit(limit).isEmpty()) << limit;
        EXPECT_FALSE(repository.prune(limit)) << limit;
    }
    EXPECT_EQ(repository.fetch(QString(), ClipFilter::all, 100).value().size(), 6);

    // Worked example with limit 3: the unpinned rows newest first are CLIP-4, CLIP-3, CLIP-2,
    // NO-HASH at 99.5, CLIP-1, ODD-TYPE at 50 and CLIP-0. The last four go, and only CLIP-1 and
    // CLIP-0 have payloads. The paths must be read before prune deletes the rows that name them.
    const QStringList doomed = repository.payloadPathsBeyondLimit(3);
    EXPECT_EQ(doomed, QStringList({ paths[0], paths[1] }));
    ASSERT_TRUE(repository.prune(3));
    // Prune removes rows only; the payload files are removed through the store.
    payloads.removeFiles(doomed);

    EXPECT_EQ(idsOf(repository.fetch(QString(), ClipFilter::all, 100).value()),
        QStringList({ "PINNED", "CLIP-4", "CLIP-3", "CLIP-2" }));
    RawDatabase raw(databasePath());
    EXPECT_EQ(raw.rows("SELECT count(*) FROM clips WHERE id IN ('ODD-TYPE', 'NO-HASH')"),
        QStringList({ "0" }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(QFileInfo::exists(paths[i]), i >= 2) << i;
    }
    EXPECT_TRUE(QFileInfo::exists(*pinned.payloadPath));
    // Once pruned, nothing is beyond the limit, so a second prune would report no paths.
    EXPECT_TRUE(repository.payloadPathsBeyondLimit(3).isEmpty());
}

TEST_F(ClipRepositoryTest, TextEditsChangeOnlyPlainTextClips)
{
    ClipRepository repository(databasePath());
    insertAll(repository,
        {
            makeClip(QStringLiteral("TEXT"), 2.0, ClipType::text, QStringLiteral("before")),
            makeClip(QStringLiteral("RICH"), 1.0, ClipType::rtf, QStringLiteral("before")),
        });
    const QString hash(64, QLatin1Char('e'));
    // The new text keeps its embedded NUL, and the hash is replaced along with it.
    EXPECT_TRUE(
        repository.updatePlainText(QStringLiteral("TEXT"), QStringLiteral("after\u0000x"), hash)
            .ok());
    // For a non-text clip, or an id that is not stored, the update still reports success but
    // changes nothing, as the checks below show.
    EXPECT_TRUE(
        repository.updatePlainText(QStringLiteral("RICH"), QStringLiteral("after"), hash).ok());
    EXPECT_TRUE(
        repository.updatePlainText(QStringLiteral("GONE"), QStringLiteral("after"), hash).ok());

    const QList<ClipItem> items = repository.fetch(QString(), ClipFilter::all, 10).value();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].plainText, QStringLiteral("after\u0000x"));
    EXPECT_EQ(items[0].contentHash, hash);
    EXPECT_EQ(items[1].plainText, QStringLiteral("before"));
    EXPECT_EQ(items[1].contentHash, QString(64, QLatin1Char('0')));

    // contains matches on both the id and the type.
    EXPECT_TRUE(repository.contains(QStringLiteral("TEXT"), ClipType::text));
    EXPECT_FALSE(repository.contains(QStringLiteral("RICH"), ClipType::text));
    EXPECT_FALSE(repository.contains(QStringLiteral("GONE"), ClipType::text));
}

TEST_F(ClipRepositoryTest, ClearingByFilterTakesPinnedClipsAndNamesTheirPayloads)
{
    ClipRepository repository(databasePath());
    const auto withPayload = [](ClipItem item, const char* path) {
        item.payloadPath = QString::fromLatin1(path);
        return item;
    };
    insertAll(repository,
        {
            withPayload(
                makeClip(QStringLiteral("RTF"), 1.0, ClipType::rtf, QStringLiteral("r"), true),
                "/p/RTF.rtf"),
            makeClip(QStringLiteral("TEXT"), 2.0, ClipType::text, QStringLiteral("t")),
            withPayload(makeClip(QStringLiteral("HTML"), 3.0, ClipType::html, QStringLiteral("h")),
                "/p/HTML.html"),
            withPayload(
                makeClip(QStringLiteral("PIC"), 4.0, ClipType::media, std::nullopt), "/p/PIC.png"),
            makeClip(QStringLiteral("DOC"), 5.0, ClipType::document, QStringLiteral("/d.pdf")),
        });

    // Sorted before comparing, so the test does not depend on the order of the paths returned; the
    // text filter includes the rtf and html clips.
    QStringList textPaths = repository.payloadPaths(ClipFilter::text);
    std::sort(textPaths.begin(), textPaths.end());
    EXPECT_EQ(textPaths, QStringList({ "/p/HTML.html", "/p/RTF.rtf" }));
    // TEXT and DOC have no payload, so three paths in all and none for documents.
    EXPECT_EQ(repository.payloadPaths(ClipFilter::all).size(), 3);
    EXPECT_TRUE(repository.payloadPaths(ClipFilter::document).isEmpty());

    // Clearing the text filter removes RTF even though it is pinned.
    EXPECT_TRUE(repository.deleteMatching(ClipFilter::text));
    EXPECT_EQ(idsOf(repository.fetch(QString(), ClipFilter::all, 10).value()),
        QStringList({ "DOC", "PIC" }));
    EXPECT_TRUE(repository.deleteMatching(ClipFilter::media));
    EXPECT_EQ(
        idsOf(repository.fetch(QString(), ClipFilter::all, 10).value()), QStringList({ "DOC" }));
    EXPECT_TRUE(repository.clear());
    EXPECT_TRUE(repository.fetch(QString(), ClipFilter::all, 10).value().isEmpty());
}

TEST_F(ClipRepositoryTest, LockedDatabaseFailsWritesAndDeletesButReadsGoOn)
{
    ClipRepository repository(databasePath());
    insertAll(repository,
        {
            makeClip(QStringLiteral("A"), 1.0, ClipType::text, QStringLiteral("a")),
            makeClip(QStringLiteral("B"), 2.0, ClipType::text, QStringLiteral("b")),
        });
    {
        RawDatabase other(databasePath());
        // Another connection takes the exclusive lock until its ROLLBACK below.
        ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));

        const auto insert = repository.insert(
            makeClip(QStringLiteral("C"), 3.0, ClipType::text, QStringLiteral("c")));
        ASSERT_FALSE(insert.ok());
        // A lock is reported as a failed execution with SQLite's own message.
        EXPECT_EQ(insert.error().kind(), RepositoryError::Kind::executeFailed);
        EXPECT_EQ(insert.error().sqliteMessage(), QStringLiteral("database is locked"));
        const auto update = repository.updatePlainText(
            QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("h"));
        EXPECT_FALSE(update.ok());

        EXPECT_FALSE(repository.clear());
        EXPECT_FALSE(repository.deleteMatching(ClipFilter::text));
        EXPECT_FALSE(repository.prune(1));
        // Under the WAL journal another program's write lock keeps no reader out.
        const auto listed = repository.fetch(QString(), ClipFilter::all, 10);
        ASSERT_TRUE(listed.ok());
        EXPECT_EQ(idsOf(listed.value()), QStringList({ "B", "A" }));
        // fullText reads as well, even with the lock held.
        EXPECT_EQ(repository.fullText(QStringLiteral("A")), QStringLiteral("a"));
        ASSERT_TRUE(other.exec("ROLLBACK"));
    }
    // After the rollback nothing has changed: C was never stored and A keeps its old text.
    const QList<ClipItem> items = repository.fetch(QString(), ClipFilter::all, 10).value();
    EXPECT_EQ(idsOf(items), QStringList({ "B", "A" }));
    EXPECT_EQ(items.last().plainText, QStringLiteral("a"));
}

TEST_F(ClipRepositoryTest, UnreadableHistoryIsKeptAsideAndANewOneStarted)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // The length is given because the header ends in a NUL, at which a plain C string would stop.
    const QByteArray header("SQLite format 3\0", 16);
    const Case cases[] = {
        { "not a database at all", QByteArray(4096, 'x') },
        { "a database header over garbage", header + QByteArray(8192, '\x5a') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // removeRecursively deletes the folder itself, and mkpath makes it again, so each case
        // starts from an empty folder.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        {
            QFile file(databasePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        ClipRepository repository(databasePath());
        // The repository still opens: the unreadable file is renamed aside and a new history is
        // created in its place.
        EXPECT_TRUE(repository.isOpen());
        ASSERT_TRUE(repository.setAsideName().has_value());
        EXPECT_TRUE(QFileInfo(*repository.setAsideName())
                        .fileName()
                        .startsWith(QStringLiteral("clips.sqlite.corrupt-")));
        QFile aside(*repository.setAsideName());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes) << "the old file is kept byte for byte";

        EXPECT_TRUE(
            repository
                .insert(makeClip(QStringLiteral("A"), 1.0, ClipType::text, QStringLiteral("a")))
                .ok());
        EXPECT_EQ(
            idsOf(repository.fetch(QString(), ClipFilter::all, 10).value()), QStringList { "A" });
    }
}

// A leftover log, with the database missing or of zero length, is kept aside under its own name
// and a new history is started.
TEST_F(ClipRepositoryTest, AWriteAheadLogWithoutItsDatabaseIsKeptAside)
{
    struct Case
    {
        const char* name;
        bool emptyDatabase;
    };
    const Case cases[] = { { "database missing", false }, { "database empty", true } };
    // Not a log SQLite could replay, but maybe all that is left: it is kept byte for byte.
    const QByteArray leftover = QByteArray("\x37\x7f\x06\x82", 4) + QByteArray(40000, '\x11');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        {
            QFile log(databasePath() + "-wal");
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
            log.write(leftover);
        }
        // Opening for writing creates the database as a zero-length file.
        if (c.emptyDatabase) {
            QFile database(databasePath());
            ASSERT_TRUE(database.open(QIODevice::WriteOnly));
        }
        LogCapture log;
        ClipRepository repository(databasePath());
        EXPECT_TRUE(repository.isOpen());
        // Exactly one log is set aside, and setAsideName must name that same file.
        const QStringList aside = QDir(m_dir.path()).entryList({ "clips.sqlite-wal.corrupt-*" });
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(repository.setAsideName(), m_dir.filePath(aside.first()));
        QFile kept(m_dir.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), leftover);
        EXPECT_TRUE(log.lines().contains(
            QStringLiteral("Vellisent.database: Write-ahead log without its database moved aside: ")
            + m_dir.filePath(aside.first())));

        // The new history works.
        EXPECT_TRUE(
            repository
                .insert(makeClip(QStringLiteral("A"), 1.0, ClipType::text, QStringLiteral("a")))
                .ok());
        EXPECT_EQ(repository.fetch(QString(), ClipFilter::all, 10).value().size(), 1);
    }
}

TEST_F(ClipRepositoryTest, HistoryThatCannotBeOpenedSaysWhyAndTouchesNothing)
{
    // A database in a folder that does not exist cannot even be opened.
    const QString unreachable = m_dir.filePath(QStringLiteral("missing/clips.sqlite"));
    LogCapture log;
    ClipRepository repository(unreachable);
    EXPECT_FALSE(repository.isOpen());
    EXPECT_FALSE(repository.openError().isEmpty());
    // Nothing is set aside when the file could not be opened at all.
    EXPECT_FALSE(repository.setAsideName().has_value());
    EXPECT_FALSE(
        repository.insert(makeClip(QStringLiteral("A"), 1.0, ClipType::text, QStringLiteral("a")))
            .ok());
    // A failed read is a failure, not an empty history.
    const auto listed = repository.fetch(QString(), ClipFilter::all, 10);
    EXPECT_FALSE(listed.ok());
    ASSERT_FALSE(log.lines().isEmpty());
    // The open failure is the first line logged and names the path.
    EXPECT_EQ(log.lines().first(),
        QStringLiteral("Vellisent.database: Unable to open database: ") + unreachable);
    EXPECT_FALSE(QFileInfo::exists(unreachable));
}

TEST_F(ClipRepositoryTest, ListedTextsArePrefixesAndTheWholeTextIsReadById)
{
    ClipRepository repository(databasePath());
    // Astral characters are two UTF-16 units: the cut must count characters, not units.
    const QString longText = QString(ClipRepository::kListTextPrefix - 1, QLatin1Char('a'))
        + QStringLiteral("\U0001F600\U0001F600") + QString(100000, QLatin1Char('b'));
    // Exactly P characters: listed whole and not marked as a prefix.
    const QString exact(ClipRepository::kListTextPrefix, QLatin1Char('c'));
    const QString withNul = QStringLiteral("before") + QChar(0) + QString(9000, QLatin1Char('d'));
    // Three bytes a character: the first bytes read hold only a third of the prefix.
    const QString wide(ClipRepository::kListTextPrefix + 500, QChar(0x4E2D));
    const QString wideExact(ClipRepository::kListTextPrefix, QChar(0x6587));
    ASSERT_TRUE(repository.insert(makeClip("long", 3.0, ClipType::text, longText)).ok());
    ASSERT_TRUE(repository.insert(makeClip("exact", 2.0, ClipType::text, exact)).ok());
    ASSERT_TRUE(repository.insert(makeClip("nul", 1.0, ClipType::text, withNul)).ok());
    ASSERT_TRUE(repository.insert(makeClip("wide", 0.5, ClipType::text, wide)).ok());
    ASSERT_TRUE(repository.insert(makeClip("wideExact", 0.25, ClipType::text, wideExact)).ok());

    // Listed by time: long, exact, nul, wide and wideExact at indexes 0 to 4.
    const QList<ClipItem> items = repository.fetch(QString(), ClipFilter::all, 10).value();
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[3].plainTextIsPrefix);
    EXPECT_EQ(items[3].plainText, wide.left(ClipRepository::kListTextPrefix));
    EXPECT_FALSE(items[4].plainTextIsPrefix);
    EXPECT_EQ(items[4].plainText, wideExact);
    EXPECT_TRUE(items[0].plainTextIsPrefix);
    EXPECT_EQ(*items[0].plainText,
        QString(ClipRepository::kListTextPrefix - 1, QLatin1Char('a'))
            + QStringLiteral("\U0001F600"));
    EXPECT_FALSE(items[1].plainTextIsPrefix);
    EXPECT_EQ(items[1].plainText, exact);
    EXPECT_TRUE(items[2].plainTextIsPrefix);
    // Only the listing is shortened; the exact cut point around the NUL is not fixed, only that it
    // yields a start of the text.
    EXPECT_TRUE(withNul.startsWith(*items[2].plainText));

    EXPECT_EQ(repository.fullText("long"), longText);
    EXPECT_EQ(repository.fullText("nul"), withNul);
    // An id that is not stored gives no text at all rather than an empty one.
    EXPECT_EQ(repository.fullText("missing"), std::nullopt);
    // Search still runs over the whole text.
    EXPECT_EQ(idsOf(repository.fetch(QStringLiteral("ab\U0001F600"), ClipFilter::all, 10).value()),
        QStringList {});
    EXPECT_EQ(idsOf(repository.fetch(QStringLiteral("\U0001F600b"), ClipFilter::all, 10).value()),
        QStringList { "long" });
}

} // namespace
