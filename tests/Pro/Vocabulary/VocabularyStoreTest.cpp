/*
 * Tests VocabularyStore, a JSON file of VocabularyItem entries, and AddToVocabularyAction, which
 * saves trimmed text under its normalized form. For the store, they cover the exact bytes written,
 * duplicates found by normalized text, a failed write that keeps the old file and leaves no
 * temporary file behind, strict decoding, newest-first order, and remove. They also cover moving
 * an unreadable file aside before a write and adds from many threads at once. Each test gets a
 * fresh temporary folder through the VocabularyStoreTest fixture, and the action tests reuse its
 * store.
 */
#include "Pro/Vocabulary/VocabularyStore.h"

#include "Pro/Vocabulary/AddToVocabularyAction.h"
#include "Support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

// Returns an empty array on any open failure, so a missing file and an empty one read alike.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT in a void helper returns only from this helper, not from the calling test.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Reads a fixture relative to the test source directory that the build defines.
QByteArray fixture(const char* name)
{
    return readAll(QStringLiteral(VELLISENT_TEST_SOURCE_DIR "/Pro/Vocabulary/fixtures/")
        + QLatin1String(name));
}

// normalizedText comes from the action's own normalize, so the store tests use the same form the
// action writes.
VocabularyItem item(const QString& id, const QString& when, const QString& text)
{
    VocabularyItem entry;
    entry.id = id;
    entry.createdAt = QDateTime::fromString(when, Qt::ISODateWithMs);
    entry.sourceText = text;
    entry.normalizedText = AddToVocabularyAction::normalize(text);
    return entry;
}

QStringList ids(const QList<VocabularyItem>& items)
{
    QStringList out;
    for (const auto& entry : items)
        out.append(entry.id);
    return out;
}

class VocabularyStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The data folder does not exist at first, so the store's first write must create it; some
    // tests create it themselves to place a file before the store writes.
    QString path = dir.filePath(QStringLiteral("data/vocabulary.json"));
    // Declared after path, which is declared after dir, so both are set when the store is built.
    VocabularyStore store { path };
};

TEST_F(VocabularyStoreTest, AnAddRewritesTheFileInItsExactFormNewestFirst)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeAll(path, fixture("vocabulary-before.json"));

    VocabularyItem added = item(QStringLiteral("33333333-3333-4333-8333-333333333333"),
        QStringLiteral("2026-03-03T12:00:00.750Z"), QStringLiteral("Zeit"));
    added.sourceApp = QStringLiteral("Terminal");
    const auto result = store.add(added);

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result.value(), VocabularyStore::AddResult::inserted);
    // Keys sorted, null and unknown keys dropped, the offset date in UTC, fractions gone, "/"
    // escaped, non-ASCII as UTF-8.
    EXPECT_EQ(readAll(path), fixture("vocabulary-after-add.json"));
    // 0x0077 covers the group and other bits of QFileDevice's permission flags, so all of them
    // must be clear.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions())
        << "readable by the owner only";
    const auto items = store.allItems();
    ASSERT_EQ(items.size(), 3);
    // Index 2 is the oldest of the three, because entries are listed newest first.
    EXPECT_EQ(items[2].sourceApp, std::nullopt);
    EXPECT_EQ(items[2].createdAt,
        QDateTime::fromString(QStringLiteral("2026-03-01T09:30:00Z"), Qt::ISODate));
}

TEST_F(VocabularyStoreTest, ADuplicateAfterNormalisationLeavesTheFileUntouched)
{
    ASSERT_TRUE(store
                    .add(item(QStringLiteral("A"), QStringLiteral("2026-03-01T09:30:00Z"),
                        QStringLiteral("Hello World")))
                    .ok());
    VocabularyItem nfc = item(
        QStringLiteral("B"), QStringLiteral("2026-03-01T09:30:00Z"), QStringLiteral("Caf\u00e9"));
    ASSERT_TRUE(store.add(nfc).ok());
    const QByteArray before = readAll(path);

    // Other text, time and application, same normalized form; and the decomposed spelling of
    // an accent, which is canonically the same text.
    VocabularyItem again = item(QStringLiteral("C"), QStringLiteral("2027-01-01T00:00:00Z"),
        QStringLiteral("  hello \t  WORLD "));
    again.sourceApp = QStringLiteral("Browser");
    VocabularyItem nfd = item(
        QStringLiteral("D"), QStringLiteral("2027-01-01T00:00:00Z"), QStringLiteral("Cafe\u0301"));
    // Each is reported as a duplicate rather than an error, and the file must keep every byte.
    for (const VocabularyItem& duplicate : { again, nfd }) {
        const auto result = store.add(duplicate);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value(), VocabularyStore::AddResult::duplicate);
    }
    EXPECT_EQ(readAll(path), before);
}

// A full disk, or here a file-size limit that fails the write part-way as a full disk does.
TEST_F(VocabularyStoreTest, AWriteThatFailsMidwayKeepsTheOldFileByteForByteAndSaysSo)
{
    ASSERT_TRUE(store
                    .add(item(QStringLiteral("A"), QStringLiteral("2026-03-01T09:30:00Z"),
                        QStringLiteral("Hello World")))
                    .ok());
    const QByteArray before = readAll(path);
    ASSERT_FALSE(before.isEmpty());
    {
        // Allows ten bytes more than the current file, so rewriting the file with a 2000-character
        // word fails part-way with EFBIG.
        const FileSizeLimit limit(rlim_t(before.size() + 10));
        ASSERT_TRUE(limit.active());
        const auto added = store.add(item(QStringLiteral("B"),
            QStringLiteral("2026-03-02T09:30:00Z"), QString(2000, QLatin1Char('w'))));
        ASSERT_FALSE(added.ok());
        // The error is the fixed prefix followed by the system's message for EFBIG.
        EXPECT_EQ(added.error(),
            QStringLiteral("Could not save the vocabulary: ")
                + QString::fromLocal8Bit(std::strerror(EFBIG)));
    }
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(ids(store.allItems()), QStringList { QStringLiteral("A") });
    // Hidden files are listed too, so a leftover dot-named temporary file would also be caught.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("vocabulary.json") })
        << "no temporary file is left behind";
}

TEST_F(VocabularyStoreTest, ReadsStrictlyAndSortsNewestFirstKeepingFileOrderWithinASecond)
{
    // Worked ordering: A at 13:00+01:00 is 12:00Z, the same second as Y and B, so those three keep
    // their file order Y, A, B ahead of X at 10:00Z. B's null sourceClipID is accepted.
    const QByteArray valid = R"([
        {"createdAt":"2026-03-01T10:00:00Z","id":"X","normalizedText":"x","sourceText":"x"},
        {"createdAt":"2026-03-01T12:00:00Z","id":"Y","normalizedText":"y","sourceText":"y"},
        {"createdAt":"2026-03-01T13:00:00+01:00","id":"A","normalizedText":"a","sourceText":"a"},
        {"createdAt":"2026-03-01T12:00:00Z","id":"B","normalizedText":"b","sourceText":"b","sourceClipID":null}
    ])";
    // Every malformed row must give no items at all, never a partial list.
    const struct
    {
        const char* label;
        std::optional<QByteArray> content; // absent: no file
        QStringList expectedIds;
    } table[] = {
        { "no file", std::nullopt, {} },
        { "valid, unsorted", valid, { "Y", "A", "B", "X" } },
        { "empty file", QByteArray(), {} },
        { "an object, not an array", "{}", {} },
        { "a fraction of a second",
            R"([{"createdAt":"2026-03-01T09:30:00.5Z","id":"X","normalizedText":"x","sourceText":"x"}])",
            {} },
        { "a required key missing",
            R"([{"createdAt":"2026-03-01T09:30:00Z","id":"X","sourceText":"x"}])", {} },
        { "an optional key of the wrong type",
            R"([{"createdAt":"2026-03-01T09:30:00Z","id":"X","normalizedText":"x","sourceText":"x","sourceApp":3}])",
            {} },
        { "a date without its zone",
            R"([{"createdAt":"2026-03-01T09:30:00","id":"X","normalizedText":"x","sourceText":"x"}])",
            {} },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        // Each row starts from no file.
        QFile::remove(path);
        if (row.content) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            writeAll(path, *row.content);
        }
        EXPECT_EQ(ids(store.allItems()), row.expectedIds);
    }
}

TEST_F(VocabularyStoreTest, RemoveDropsEveryEntryWithTheIdAndAlwaysRewrites)
{
    // Removing from a missing file succeeds and still writes an empty array.
    ASSERT_TRUE(store.remove(QStringLiteral("nothing")).ok());
    EXPECT_EQ(readAll(path), QByteArray("[]"));

    // Two entries share the id S, with different texts so that neither counts as a duplicate.
    for (const auto& [id, text] : { std::pair { "S", "one" }, { "T", "two" }, { "S", "three" } }) {
        ASSERT_TRUE(store
                        .add(item(QString::fromLatin1(id), QStringLiteral("2026-03-01T09:30:00Z"),
                            QString::fromLatin1(text)))
                        .ok());
    }
    ASSERT_TRUE(store.remove(QStringLiteral("S")).ok());
    EXPECT_EQ(ids(store.allItems()), QStringList { QStringLiteral("T") });
}

TEST_F(VocabularyStoreTest, AnUnreadableFileIsMovedAsideBeforeTheNextWrite)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Truncated JSON with a date that does not parse.
    const QByteArray damaged = "[{\"createdAt\": \"yesterday\", \"id\": \"precious\"";
    writeAll(path, damaged);
    EXPECT_TRUE(store.allItems().isEmpty());

    const auto result = store.add(item(
        QStringLiteral("N"), QStringLiteral("2026-03-01T09:30:00Z"), QStringLiteral("new word")));

    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(ids(store.allItems()), QStringList { QStringLiteral("N") });
    // The damaged bytes must survive unchanged under a name that starts with the unreadable-
    // suffix; the rest of the name is not checked.
    const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                  .entryList({ QStringLiteral("vocabulary.json.unreadable-*") });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(QFileInfo(path).absolutePath() + QLatin1Char('/') + aside.first()), damaged);
}

// Half a surrogate pair has no UTF-8 form: read and written back, the entry's id would change
// silently. Such a file is unreadable and kept aside whole; a full pair is an ordinary entry.
TEST_F(VocabularyStoreTest, AFileWithHalfASurrogatePairIsKeptAsideByteForByte)
{
    // Both corpus files must fail to decode, read as empty, and be moved aside whole when the next
    // add writes.
    for (const char* name : { "vocab-lone-surrogate.json", "vocabulary-roundtrip.json" }) {
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("vocabulary.json"));
        VocabularyStore hostile(file);
        const QByteArray original
            = readAll(QStringLiteral(VELLISENT_TEST_SOURCE_DIR "/../fuzz/corpus/vocabulary/")
                + QLatin1String(name));
        ASSERT_FALSE(original.isEmpty());
        writeAll(file, original);

        EXPECT_FALSE(VocabularyStore::decode(original).has_value());
        EXPECT_TRUE(hostile.allItems().isEmpty());
        ASSERT_TRUE(hostile
                        .add(item(QStringLiteral("N"), QStringLiteral("2026-03-01T09:30:00Z"),
                            QStringLiteral("word")))
                        .ok());

        EXPECT_EQ(ids(hostile.allItems()), QStringList { QStringLiteral("N") });
        const QStringList aside
            = QDir(folder.path()).entryList({ QStringLiteral("vocabulary.json.unreadable-*") });
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(folder.filePath(aside.first())), original);
    }

    // Escaped as a full pair, the id decodes to A followed by one four-byte UTF-8 character, and
    // encoding then decoding gives the same list back.
    const QByteArray paired = R"([{"createdAt":"2026-03-01T09:30:00Z","id":"A\ud83d\ude00",)"
                              R"("normalizedText":"a","sourceText":"a"}])";
    const auto decoded = VocabularyStore::decode(paired);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 1);
    EXPECT_EQ(decoded->first().id, QStringLiteral("A") + QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(VocabularyStore::decode(VocabularyStore::encode(*decoded)), decoded);
}

TEST_F(VocabularyStoreTest, WhenTheUnreadableFileCannotBeMovedNothingIsWritten)
{
    // A name so long that no longer name can sit beside it: the move aside must fail.
    const QString longPath = dir.filePath(QString(240, QLatin1Char('v')));
    VocabularyStore longStore(longPath);
    writeAll(longPath, "not json");

    const auto added = longStore.add(
        item(QStringLiteral("N"), QStringLiteral("2026-03-01T09:30:00Z"), QStringLiteral("word")));
    // remove must also refuse, because it rewrites the file just as add does.
    const auto removed = longStore.remove(QStringLiteral("N"));

    ASSERT_FALSE(added.ok());
    ASSERT_FALSE(removed.ok());
    EXPECT_FALSE(added.error().isEmpty());
    // The unreadable file stays exactly as it was.
    EXPECT_EQ(readAll(longPath), QByteArray("not json"));
}

TEST_F(VocabularyStoreTest, ManyThreadsAddingAtOnceLoseNothingAndInsertASharedWordOnce)
{
    constexpr int threadCount = 8;
    constexpr int wordsPerThread = 25;
    // Counts the shared-word adds that report inserted; exactly one may.
    std::atomic<int> sharedInserted = 0;
    std::atomic<int> failures = 0;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back(QThread::create([&, t] {
            for (int w = 0; w < wordsPerThread; ++w) {
                const auto own = store.add(item(QStringLiteral("T%1-%2").arg(t).arg(w),
                    QStringLiteral("2026-03-01T09:30:00Z"),
                    QStringLiteral("word %1 %2").arg(t).arg(w)));
                // Every thread adds the same text under its own id 25 times, so 200 shared adds
                // compete for one entry.
                const auto shared = store.add(item(QStringLiteral("shared-%1").arg(t),
                    QStringLiteral("2026-03-01T09:30:00Z"), QStringLiteral("Shared Word")));
                if (!own.ok() || !shared.ok())
                    ++failures;
                else if (shared.value() == VocabularyStore::AddResult::inserted)
                    ++sharedInserted;
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(sharedInserted, 1);
    // 8 × 25 = 200 words of the threads' own plus the one shared word gives 201 entries.
    EXPECT_EQ(store.allItems().size(), threadCount * wordsPerThread + 1);
}

class AddToVocabularyActionTest : public VocabularyStoreTest
{
protected:
    // Bound to the fixture's store, so the action writes to this test's temporary file.
    AddToVocabularyAction action { store };

    // Every context carries an image, to show that the action ignores it; a clip id, when given,
    // becomes the clipboard item's id.
    ProActionContext context(std::optional<QString> text, std::optional<QString> app = std::nullopt,
        std::optional<QString> clipID = std::nullopt) const
    {
        ProActionContext c;
        c.inputText = std::move(text);
        c.sourceAppName = std::move(app);
        if (clipID) {
            ClipItem clip;
            clip.id = *clipID;
            c.clipboardItem = clip;
        }
        c.inputImageData = QByteArray("ignored");
        return c;
    }
};

TEST_F(AddToVocabularyActionTest, BlankInputGivesTheEmptyResultAndTouchesNoFile)
{
    // Missing text, empty text and whitespace-only text all count as blank.
    for (const auto& text : { std::optional<QString>(), std::optional<QString>(QString()),
             std::optional<QString>(QStringLiteral(" \n\t\u3000 ")) }) {
        const auto outcome = action.run(context(text));
        ASSERT_TRUE(outcome.ok());
        EXPECT_EQ(outcome.value(), ProActionResult::empty());
    }
    // Blank input must not even create the file.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(AddToVocabularyActionTest, SavesTheTrimmedTextUnderItsNormalizedFormOnce)
{
    const auto first = action.run(context(QStringLiteral("  Hello,\n\tWorld  "),
        QStringLiteral("Terminal"), QStringLiteral("CLIP-1")));
    const auto second = action.run(context(QStringLiteral("hello,   WORLD")));
    // The expected normalized form below shows the accents lowercased and the no-break space and
    // line separator each turned into one plain space.
    const auto plain = action.run(context(QStringLiteral("Caf\u00e9\u00a0CR\u00c8ME\u2028x")));

    ASSERT_TRUE(first.ok() && second.ok() && plain.ok());
    EXPECT_EQ(first.value().text, QStringLiteral("Hello,\n\tWorld"));
    EXPECT_EQ(first.value().metadata,
        (QMap<QString, QString> { { "action", "addToVocabulary" }, { "result", "inserted" } }));
    EXPECT_EQ(second.value().metadata.value(QStringLiteral("result")), QStringLiteral("duplicate"));
    for (const auto& outcome : { first, second, plain }) {
        // None of the three asks for history, the pasteboard or pasting, and none returns an
        // image.
        EXPECT_FALSE(outcome.value().shouldSaveToHistory || outcome.value().shouldCopyToPasteboard
            || outcome.value().shouldPasteImmediately);
        EXPECT_EQ(outcome.value().imageData, std::nullopt);
    }

    const auto items = store.allItems();
    ASSERT_EQ(items.size(), 2);
    // Newest first: the second word saved is in front.
    const VocabularyItem& saved = items[1];
    const VocabularyItem& other = items[0];
    EXPECT_EQ(saved.sourceText, QStringLiteral("Hello,\n\tWorld"));
    EXPECT_EQ(saved.normalizedText, QStringLiteral("hello, world"));
    EXPECT_EQ(saved.sourceApp, QStringLiteral("Terminal"));
    EXPECT_EQ(saved.sourceClipID, QStringLiteral("CLIP-1"));
    // The action generates an upper-case id of 36 characters for the new entry.
    EXPECT_EQ(saved.id.size(), 36);
    EXPECT_EQ(saved.id, saved.id.toUpper());
    EXPECT_EQ(other.normalizedText, QStringLiteral("caf\u00e9 cr\u00e8me x"));
    EXPECT_EQ(other.sourceApp, std::nullopt);
    EXPECT_EQ(other.sourceClipID, std::nullopt);
    // The missing clip id is left out of the file, not written as null.
    EXPECT_FALSE(readAll(path).contains("sourceClipID\" : null"));
}

TEST_F(AddToVocabularyActionTest, AStoreThatCannotWriteFailsTheAction)
{
    // A regular file sits where the store's folder should be, so creating the folder fails.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    writeAll(blocker, "a file where the folder should be");
    VocabularyStore blocked(blocker + QStringLiteral("/vocabulary.json"));
    const AddToVocabularyAction failing(blocked);

    const auto outcome = failing.run(context(QStringLiteral("word")));

    ASSERT_FALSE(outcome.ok());
    // A store failure comes back as the storage kind with a non-empty description.
    EXPECT_EQ(outcome.error().kind, ProActionError::Kind::storage);
    EXPECT_FALSE(outcome.error().description.isEmpty());
}

} // namespace
