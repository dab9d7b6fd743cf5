/*
 * Tests a settings store kept as one JSON object in which each key maps to an object with "type"
 * and "value". Typed setters and getters must round-trip each kind, with conversion only between
 * integer and double. The tests check the file's contents and permissions, that hand-edited
 * malformed entries are kept, and that an unreadable or non-regular file is renamed to a
 * defaults.json.corrupt-<UTC stamp> name before the first write. They also check that bursts of
 * sets become one write (flush() forces it and destruction also writes), that a write failing
 * part-way leaves the old file intact and is retried, that a symlinked file is written through,
 * and how XDG_CONFIG_HOME picks the standard path.
 */
#include "Platform/JsonDefaultsStore.h"

#include "Support/FileSizeLimit.h"
#include "Support/SavedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace {

class JsonDefaultsStoreTest : public ::testing::Test
{
protected:
    // Lies inside the per-test temporary folder, so each test starts with neither the folder nor
    // the file.
    QString folder() const { return m_dir.path() + QStringLiteral("/Vellisent"); }
    QString path() const { return folder() + QStringLiteral("/defaults.json"); }

    // Creates the folder with the process's default mode. An ASSERT failure here returns only from
    // this helper, not from the test.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(folder());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Gives an empty array when the file cannot be opened, so a missing file and an empty file
    // read the same here.
    QByteArray readFile(const QString& p) const
    {
        QFile file(p);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QJsonObject fileObject() const { return QJsonDocument::fromJson(readFile(path())).object(); }

    // Matches regular files only. OnlyARegularFileOfSaneSizeIsRead widens the filter because what
    // it moves aside can be a FIFO, a link or a folder.
    QStringList asideFiles() const
    {
        return QDir(folder()).entryList({ QStringLiteral("defaults.json.corrupt-*") }, QDir::Files);
    }

    QTemporaryDir m_dir;
};

TEST_F(JsonDefaultsStoreTest, EveryKindSurvivesAReopenAsItsOwnKind)
{
    {
        JsonDefaultsStore store(path());
        store.setBool(QStringLiteral("b"), false);
        // 9007199254740993 is 2^53+1. The nearest double is 2^53, so reading back the exact value
        // shows that integers are not stored through a double.
        store.setInteger(QStringLiteral("i"), 9007199254740993LL); // not exact as a double
        store.setDouble(QStringLiteral("d"), 420.0);
        store.setString(QStringLiteral("s"), QStringLiteral("true"));
        // The empty string must come back as an element, not be dropped.
        store.setStringArray(QStringLiteral("a"), { QStringLiteral("x"), QString() });
        // A NUL, a 0xff byte and JSON brackets: content that only survives if the bytes are
        // encoded rather than stored as text.
        store.setBytes(QStringLiteral("y"), QByteArray("\x00\xff[]", 4));
    }
    JsonDefaultsStore reopened(path());
    EXPECT_EQ(reopened.boolValue(QStringLiteral("b")), false);
    EXPECT_EQ(reopened.integerValue(QStringLiteral("i")), 9007199254740993LL);
    // 420.0 is a whole number but still reads back as a double, so the stored type tag decides the
    // kind, not the number's form.
    EXPECT_TRUE(std::holds_alternative<double>(*reopened.value(QStringLiteral("d"))));
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("d")), 420.0);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("s")), QStringLiteral("true"));
    // The string "true" is never read as a bool. Getters of another kind give nullopt rather than
    // parsing text.
    EXPECT_EQ(reopened.boolValue(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(reopened.stringArrayValue(QStringLiteral("a")),
        QStringList({ QStringLiteral("x"), QString() }));
    EXPECT_EQ(reopened.bytesValue(QStringLiteral("y")), QByteArray("\x00\xff[]", 4));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("y")), std::nullopt);
}

TEST_F(JsonDefaultsStoreTest, NumbersConvertBetweenIntegerAndDoubleButNothingElseDoes)
{
    JsonDefaultsStore store(path());
    store.setDouble(QStringLiteral("fraction"), -10.7);
    store.setDouble(QStringLiteral("huge"), 1e300);
    store.setInteger(QStringLiteral("integer"), 7);
    store.setBool(QStringLiteral("flag"), true);
    store.setString(QStringLiteral("text"), QStringLiteral("12"));

    // -10.7 gives -10, so the double is truncated toward zero. Flooring or rounding would give
    // -11.
    EXPECT_EQ(store.integerValue(QStringLiteral("fraction")), -10);
    // 1e300 is outside the 64-bit range, so it yields nullopt rather than a clamped or wrapped
    // value.
    EXPECT_EQ(store.integerValue(QStringLiteral("huge")), std::nullopt);
    EXPECT_EQ(store.doubleValue(QStringLiteral("integer")), 7.0);
    EXPECT_EQ(store.integerValue(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(store.integerValue(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store.doubleValue(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store.integerValue(QStringLiteral("missing")), std::nullopt);
}

TEST_F(JsonDefaultsStoreTest, FileIsOwnerOnlyAndRewrittenOnEverySetAndRemove)
{
    JsonDefaultsStore store(path());
    // The setter returns whether the change was accepted. flush() then forces the pending write
    // instead of waiting for the coalescing delay.
    ASSERT_TRUE(store.setString(QStringLiteral("visual_theme"), QStringLiteral("glassNight")));
    store.flush();

    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The file gets 0600 and a folder the store creates gets 0700. AnExistingFolderKeepsItsMode
    // shows an existing folder is left as it is.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The on-disk form of each entry: an object holding the kind's name and the value.
    EXPECT_EQ(fileObject().value(QStringLiteral("visual_theme")).toObject(),
        QJsonObject({ { QStringLiteral("type"), QStringLiteral("string") },
            { QStringLiteral("value"), QStringLiteral("glassNight") } }));

    // An existing file with looser permissions is tightened by the next write.
    QFile::setPermissions(path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::ReadOther);
    // Rewriting the file resets its mode, so the group and other read bits set above are gone.
    ASSERT_TRUE(store.setBool(QStringLiteral("preview_enabled"), false));
    store.flush();
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_TRUE(store.remove(QStringLiteral("visual_theme")));
    store.flush();
    // Removing a key also rewrites the file, leaving only the remaining keys.
    EXPECT_EQ(fileObject().keys(), QStringList { QStringLiteral("preview_enabled") });
    EXPECT_FALSE(store.contains(QStringLiteral("visual_theme")));
}

// Hand-edited entries that do not have the typed form: present, readable as nothing, and kept
// byte for byte when other keys are written.
TEST_F(JsonDefaultsStoreTest, MalformedEntriesReadAsNothingAndAreKept)
{
    // Each entry breaks the typed form in one way: no wrapper, an unknown or missing type, or a
    // value of the wrong JSON kind for its tag.
    const QByteArray file = R"({
        "bare_number": 300,
        "bare_string": "glassDay",
        "unknown_type": { "type": "colour", "value": "red" },
        "no_type": { "value": true },
        "bool_as_string": { "type": "bool", "value": "false" },
        "fractional_integer": { "type": "integer", "value": 10.5 },
        "integer_as_string": { "type": "integer", "value": "10" },
        "double_as_bool": { "type": "double", "value": true },
        "array_with_number": { "type": "stringArray", "value": ["a", 1] },
        "bytes_not_base64": { "type": "bytes", "value": "%%%" },
        "string_as_array": { "type": "string", "value": ["x"] }
    })";
    writeFile(file);
    const QJsonObject original = QJsonDocument::fromJson(file).object();

    JsonDefaultsStore store(path());
    // The file parses as a JSON object, so it counts as readable even though none of its entries
    // can be used.
    EXPECT_FALSE(store.hasUnreadableFile());
    for (const QString& key : original.keys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(store.contains(key));
        // contains() answers from the raw object, while value() needs a well-formed entry, hence
        // true together with nullopt.
        EXPECT_EQ(store.value(key), std::nullopt);
    }

    ASSERT_TRUE(store.setInteger(QStringLiteral("history_max_count"), 10));
    store.flush();
    QJsonObject after = fileObject();
    after.remove(QStringLiteral("history_max_count"));
    // Once the new key is removed, what is left equals the original, so writing a key leaves the
    // other entries untouched.
    EXPECT_EQ(after, original);
    // Nothing is moved aside, because only an unreadable file is saved that way.
    EXPECT_TRUE(asideFiles().isEmpty());
}

TEST_F(JsonDefaultsStoreTest, UnreadableFileIsMovedAsideBeforeTheFirstWrite)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Cut-off JSON, valid JSON whose top level is not an object, an empty file, and binary bytes
    // all count as unreadable.
    const Case cases[] = {
        { "truncated", R"({"visual_theme": {"type": "string", "value": "glassD)" },
        { "array at the top", R"([{"type": "bool", "value": true}])" },
        { "empty file", QByteArray() },
        { "not text", QByteArray("\x89PNG\r\n\x1a\n", 8) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        writeFile(c.bytes);

        JsonDefaultsStore store(path());
        EXPECT_TRUE(store.hasUnreadableFile());
        EXPECT_FALSE(store.contains(QStringLiteral("visual_theme")));
        // Opening the store only reads; moving the file aside waits until something must be
        // written.
        EXPECT_EQ(readFile(path()), c.bytes) << "reading must not touch the file";
        EXPECT_TRUE(asideFiles().isEmpty());

        ASSERT_TRUE(store.setString(QStringLiteral("visual_theme"), QStringLiteral("glassNight")));
        store.flush();
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        // The saved name ends in a UTC stamp of 8 date digits, a T, 6 time digits and a Z.
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^defaults\.json\.corrupt-\d{8}T\d{6}Z$)"))
                        .match(aside.first())
                        .hasMatch())
            << aside.first().toStdString();
        EXPECT_EQ(readFile(folder() + QLatin1Char('/') + aside.first()), c.bytes);
        EXPECT_EQ(fileObject().keys(), QStringList { QStringLiteral("visual_theme") });
        // After a successful write the store reads its own file again, so the unreadable flag
        // clears.
        EXPECT_FALSE(store.hasUnreadableFile());

        // Later writes leave the saved copy alone.
        ASSERT_TRUE(store.setBool(QStringLiteral("monitoring_paused"), true));
        store.flush();
        // Only the first write after an unreadable start moves a file aside; later ones overwrite
        // the new good file.
        EXPECT_EQ(asideFiles(), aside);
    }
}

// Each temporary store is destroyed at the end of its statement, and destruction writes what is
// pending. That write moves the broken file aside before the next one is written.
TEST_F(JsonDefaultsStoreTest, SecondUnreadableFileInTheSameSecondDoesNotReplaceTheFirst)
{
    writeFile("{broken");
    JsonDefaultsStore(path()).setBool(QStringLiteral("a"), true);
    writeFile("{broken again");
    JsonDefaultsStore(path()).setBool(QStringLiteral("a"), true);

    QByteArrayList saved;
    for (const QString& name : asideFiles()) {
        saved.append(readFile(folder() + QLatin1Char('/') + name));
    }
    // The aside names say nothing about which copy came first, so the contents are sorted before
    // comparing.
    std::sort(saved.begin(), saved.end());
    // Usually both land in the same second; either way neither copy may be lost.
    EXPECT_EQ(saved, QByteArrayList({ "{broken", "{broken again" }));
}

// Without a file the store starts empty and is not flagged as unreadable.
TEST_F(JsonDefaultsStoreTest, MissingFileIsAFirstStartNotAnUnreadableOne)
{
    JsonDefaultsStore store(path());
    EXPECT_FALSE(store.hasUnreadableFile());
    EXPECT_FALSE(QFileInfo::exists(path()));
    // Removing a key that does not exist still reports success but changes nothing, so there is
    // nothing to write.
    EXPECT_TRUE(store.remove(QStringLiteral("nothing")));
    store.flush();
    EXPECT_FALSE(QFileInfo::exists(path())) << "removing an absent key writes nothing";
}

// Anything but a regular file of a sane size in the file's place: the start goes on with
// defaults (no hang on a FIFO, no endless read of a device) and the thing is moved aside, not
// written over, before the first write.
TEST_F(JsonDefaultsStoreTest, OnlyARegularFileOfSaneSizeIsRead)
{
    // Each case puts something in the file's place that must not be read as settings. The 2 MiB
    // case is valid JSON, so only its size rejects it.
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> place;
    };
    const Case cases[] = {
        { "fifo", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p), 0600), 0); } },
        { "link to /dev/zero",
            [](const QString& p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); } },
        { "2 MiB file",
            [](const QString& p) {
                QFile file(p);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                QByteArray big = "{\"a\": {\"type\": \"string\", \"value\": \"";
                big += QByteArray(2 * 1024 * 1024, 'x');
                big += "\"}}";
                file.write(big);
            } },
        { "folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        c.place(path());
        // The kind and size are recorded before the store runs, to compare with what is found
        // aside later.
        const QFileInfo placed(path());
        const bool wasLink = placed.isSymLink();
        const bool wasDir = placed.isDir();
        const qint64 size = placed.size();

        JsonDefaultsStore store(path());
        EXPECT_TRUE(store.hasUnreadableFile());
        EXPECT_FALSE(store.contains(QStringLiteral("a")));

        store.setBool(QStringLiteral("monitoring_paused"), true);
        store.flush();
        // Dirs and System are added so that a moved FIFO, folder or symlink is listed along with
        // regular files.
        const QStringList aside
            = QDir(folder()).entryList({ QStringLiteral("defaults.json.corrupt-*") },
                QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
        ASSERT_EQ(aside.size(), 1);
        const QFileInfo kept(folder() + QLatin1Char('/') + aside.first());
        // Same kind and same size show the original was renamed. Copying or reading it would hang
        // on the FIFO or never end on /dev/zero.
        EXPECT_EQ(kept.isSymLink(), wasLink);
        EXPECT_EQ(kept.isDir(), wasDir);
        EXPECT_EQ(kept.size(), size) << "moved, not written over";
        EXPECT_EQ(fileObject().keys(), QStringList { QStringLiteral("monitoring_paused") });
    }
}

// A burst of changes is one write of the last values, also when the store goes right after.
TEST_F(JsonDefaultsStoreTest, RapidChangesAreCoalescedIntoOneWriteOfTheLastValues)
{
    {
        JsonDefaultsStore store(path());
        // 400 sets within one burst.
        for (int i = 0; i < 200; ++i) {
            store.setInteger(QStringLiteral("history_max_count"), i);
            store.setString(QStringLiteral("pro_ai_model"), QStringLiteral("model-%1").arg(i));
        }
        // No set writes at once; writing waits until the burst has settled.
        EXPECT_FALSE(QFileInfo::exists(path())) << "nothing written inside the burst";
        // Exactly one write happens for the whole burst, and it carries the last values, 199 for
        // the integer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.writeCount() == 1; }, 10000));
        EXPECT_EQ(JsonDefaultsStore(path()).integerValue(QStringLiteral("history_max_count")), 199);

        // This burst is cut short by the store's destruction, so the destructor must write the
        // pending values itself.
        for (int i = 0; i < 200; ++i) {
            store.setString(QStringLiteral("ignored_app_list_text"), QString(i, QLatin1Char('a')));
        }
    }
    JsonDefaultsStore reopened(path());
    EXPECT_EQ(reopened.stringValue(QStringLiteral("ignored_app_list_text")),
        QString(199, QLatin1Char('a')));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("pro_ai_model")), QStringLiteral("model-199"));
}

TEST_F(JsonDefaultsStoreTest, AnExistingFolderKeepsItsMode)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Mode 0755 is looser than the 0700 the store uses for a folder it creates.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    JsonDefaultsStore store(path());
    store.setBool(QStringLiteral("a"), true);
    store.flush();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // One set followed by flush() is exactly one write.
    EXPECT_EQ(store.writeCount(), 1);
}

// A full disk (here a file-size limit, which fails the write part-way as a full disk does) must
// not cost the settings: the old file stays byte for byte, the store says the write failed, and
// the values it holds reach the file once writes work again.
TEST_F(JsonDefaultsStoreTest, AWriteThatFailsMidwayKeepsTheOldFileByteForByte)
{
    JsonDefaultsStore store(path());
    store.setString(QStringLiteral("visual_theme"), QStringLiteral("glassDay"));
    store.flush();
    const QByteArray before = readFile(path());
    ASSERT_FALSE(before.isEmpty());
    {
        // The limit is half the current file's size. For a 60-byte file, writes stop at 30 bytes,
        // so any rewrite of this size fails part-way with EFBIG.
        const FileSizeLimit limit(rlim_t(before.size() / 2));
        ASSERT_TRUE(limit.active());
        // The 4000-character value makes the new content far larger than the limit.
        store.setString(QStringLiteral("ignored_app_list_text"), QString(4000, QLatin1Char('a')));
        store.flush();
    }
    // The new content never reaches the file's place, so the failure cannot leave a shortened
    // file.
    EXPECT_EQ(readFile(path()), before);
    EXPECT_GE(store.failedWriteCount(), 1);
    EXPECT_EQ(store.lastWriteFailure(), QString::fromLocal8Bit(std::strerror(EFBIG)));
    // The folder holds only the settings file. Whatever the failed attempt created has been
    // removed.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
        QStringList { QStringLiteral("defaults.json") })
        << "no temporary file is left behind";
    // A failed attempt is not counted as a write; it shows up only in failedWriteCount and
    // lastWriteFailure.
    EXPECT_EQ(store.writeCount(), 1);

    // With the limit gone the changes are still pending, so this flush writes them. That makes the
    // second successful write.
    store.flush();
    EXPECT_EQ(store.writeCount(), 2);
    EXPECT_EQ(JsonDefaultsStore(path()).stringValue(QStringLiteral("ignored_app_list_text")),
        QString(4000, QLatin1Char('a')));
}

// A settings file kept elsewhere (a folder of dotfiles) through a link is written where the link
// points, and the link stays.
TEST_F(JsonDefaultsStoreTest, ALinkedFileIsWrittenThroughAndStaysALink)
{
    const QString kept = m_dir.path() + QStringLiteral("/dotfiles/defaults.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).absolutePath()));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    ASSERT_TRUE(QDir().mkpath(folder()));
    // The settings path is a symlink to a file in another folder.
    ASSERT_TRUE(QFile::link(kept, path()));
    JsonDefaultsStore store(path());
    store.setBool(QStringLiteral("monitoring_paused"), true);
    store.flush();
    // The symlink itself is not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    // The value is found by opening the link's target directly.
    EXPECT_EQ(JsonDefaultsStore(kept).boolValue(QStringLiteral("monitoring_paused")), true);
}

TEST_F(JsonDefaultsStoreTest, StandardFileFollowsXdgConfigHome)
{
    const SavedEnvironment saved { "XDG_CONFIG_HOME" };
    qputenv("XDG_CONFIG_HOME", "/tmp/vellisent-config-test");
    // An absolute XDG_CONFIG_HOME is used as the base folder.
    EXPECT_EQ(JsonDefaultsStore::standardFilePath(),
        QStringLiteral("/tmp/vellisent-config-test/Vellisent/defaults.json"));
    // An empty or relative value is ignored, and the path falls back to .config in the home
    // folder.
    for (const QByteArray& ignored : { QByteArray(), QByteArray("relative/config") }) {
        qputenv("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(JsonDefaultsStore::standardFilePath(),
            QDir::homePath() + QStringLiteral("/.config/Vellisent/defaults.json"));
    }
}

} // namespace
