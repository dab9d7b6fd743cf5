/*
 * Tests for PayloadStore, which writes each clip's payload file into one folder and later sweeps,
 * clears, resolves, removes and tightens the modes of those files. Each test makes a fresh store
 * over folder() inside its own temporary directory; SetUp creates both that folder and a sibling
 * "elsewhere" tree that stands in for files the store must never touch. The helpers check results
 * from outside the store through plain stat and QFile, so each expectation rests on the file
 * system rather than on the store's own report. Names the store counts as its own come from id(),
 * which builds fixed ids that sort the same on every run.
 */
#include "Data/Payloads/PayloadStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the permission bits, including setuid, setgid and sticky, with the file-type bits masked
// off, so a regular owner-only file reads 0600 rather than 0100600. It gives 0 when stat fails.
// stat follows links, so a link reports its target's mode.
mode_t modeOf(const QString& path)
{
    // Value-initialised so that no field is left undefined when stat fails.
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // The marker text makes a missing file fail visibly against any expected contents, including
    // an empty expected byte array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // An ASSERT in a void helper only returns from the helper; the calling test carries on past a
    // failed write.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// A clip id of the form the program gives, fixed so that listings sort the same on every run:
// id('A') is "AAAAAAAA-0000-4000-8000-00000000000A"; the letter is a hex digit.
QString id(char letter)
{
    // Eight letters, the 27-character fixed middle and one letter make 36 characters, the length
    // of the ids the program gives; the test at 346 relies on that exact length.
    return QString(8, QLatin1Char(letter)) + QStringLiteral("-0000-4000-8000-00000000000")
        + QLatin1Char(letter);
}

class PayloadStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_TRUE(QDir().mkpath(outside()));
    }

    QString folder() const { return m_dir.filePath(QStringLiteral("data/payloads")); }
    QString outside() const { return m_dir.filePath(QStringLiteral("elsewhere")); }
    // Hidden and System are included so dot files and broken links are listed too. Sorting by name
    // makes list comparisons independent of directory order.
    QStringList entries() const
    {
        return QDir(folder()).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Each test gets a new directory, which is removed with the fixture, so no test sees another's
    // files.
    QTemporaryDir m_dir;
};

TEST_F(PayloadStoreTest, WriteReplacesTheFileInOneStepAsAnOwnerOnlyFile)
{
    PayloadStore store(folder());
    const auto first = store.write(QByteArray("first version"), id('A'), QStringLiteral("png"));
    ASSERT_TRUE(first.ok()) << qPrintable(first.error());
    // The name is the id followed by a dot and the extension, directly in the folder.
    EXPECT_EQ(first.value(), folder() + "/" + id('A') + ".png");
    EXPECT_EQ(contentsOf(first.value()), QByteArray("first version"));
    EXPECT_EQ(modeOf(first.value()), 0600u);

    // A reader that opened the old file keeps reading the whole old file: the new one was
    // written elsewhere and moved into place, never written over the old bytes.
    const int reader = ::open(QFile::encodeName(first.value()).constData(), O_RDONLY);
    ASSERT_GE(reader, 0);
    const QByteArray second(200000, 'z');
    const auto replaced = store.write(second, id('A'), QStringLiteral("png"));
    ASSERT_TRUE(replaced.ok()) << qPrintable(replaced.error());
    // "first version" is 13 bytes, so a 64-byte read from offset 0 takes all of the old file and
    // never reaches the 200000 new bytes.
    char buffer[64] = {};
    const ssize_t read = ::pread(reader, buffer, sizeof buffer, 0);
    ::close(reader);
    EXPECT_EQ(QByteArray(buffer, static_cast<int>(read)), QByteArray("first version"));

    EXPECT_EQ(contentsOf(replaced.value()), second);
    EXPECT_EQ(modeOf(replaced.value()), 0600u);
    // A single entry shows that no temporary file was left beside the target after the move.
    EXPECT_EQ(entries(), QStringList({ id('A') + ".png" }));
}

TEST_F(PayloadStoreTest, WriteRecreatesAMissingFolderAndReportsOneItCannotCreate)
{
    PayloadStore store(folder());
    // Removes both data/ and payloads/, so the write has to create two levels of folders.
    ASSERT_TRUE(QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively());
    const auto written
        = store.write(QByteArray("<b>x</b>"), QStringLiteral("B"), QStringLiteral("html"));
    ASSERT_TRUE(written.ok()) << qPrintable(written.error());
    EXPECT_EQ(contentsOf(written.value()), QByteArray("<b>x</b>"));
    // A folder the store recreates is expected to be owner-only.
    EXPECT_EQ(modeOf(folder()), 0700u);

    const QString blocked = m_dir.filePath(QStringLiteral("blocker"));
    writeFile(blocked, "a plain file where the folder should be");
    // The store's folder would sit under a plain file, so no folder can be made there and the
    // write must fail with a non-empty error.
    PayloadStore blockedStore(blocked + QStringLiteral("/payloads"));
    const auto failed
        = blockedStore.write(QByteArray("x"), QStringLiteral("C"), QStringLiteral("png"));
    ASSERT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().isEmpty());

    // Each case is refused: an id that climbs out of the folder, an empty id with an empty
    // extension, and an extension holding a slash.
    for (const auto& [id, extension] :
        { std::pair { "../escape", "png" }, { "", "" }, { "D", "x/y" } }) {
        EXPECT_FALSE(store.write("x", QString::fromLatin1(id), QString::fromLatin1(extension)).ok())
            << id;
    }
    // folder() followed by "/../escape.png" would be data/escape.png, so this checks that the
    // refused write left nothing one level up.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("data/escape.png"))));
}

TEST_F(PayloadStoreTest, DuplicateCopiesUnderTheNewIdWithTheSourceExtension)
{
    PayloadStore store(folder());
    // Duplicating no path succeeds with no path and creates nothing.
    EXPECT_EQ(store.duplicate(std::nullopt, id('B')).value(), std::nullopt);
    EXPECT_TRUE(entries().isEmpty());

    const QString source
        = store.write(QByteArray("{\\rtf1 hi}"), id('A'), QStringLiteral("rtf")).value();
    const auto copy = store.duplicate(source, id('B'));
    ASSERT_TRUE(copy.ok()) << qPrintable(copy.error());
    EXPECT_EQ(copy.value(), folder() + "/" + id('B') + ".rtf");
    EXPECT_EQ(contentsOf(*copy.value()), QByteArray("{\\rtf1 hi}"));
    EXPECT_EQ(modeOf(*copy.value()), 0600u);
    EXPECT_EQ(contentsOf(source), QByteArray("{\\rtf1 hi}"));

    // The target must not exist yet; the existing copy is left as it was.
    writeFile(source, "changed");
    // The copy target B already exists, so the duplicate fails, and the copy keeps the old text
    // even though the source now says "changed".
    EXPECT_FALSE(store.duplicate(source, id('B')).ok());
    EXPECT_EQ(contentsOf(*copy.value()), QByteArray("{\\rtf1 hi}"));

    // An empty extension gives the bare id as the name, and its duplicate also gets no extension.
    const QString bare = store.write("no extension", id('C'), QString()).value();
    EXPECT_EQ(bare, folder() + "/" + id('C'));
    EXPECT_EQ(store.duplicate(bare, id('D')).value(), folder() + "/" + id('D'));

    // A source named at its place in an earlier data folder is copied from this one.
    const auto moved = store.duplicate("/old/home/Vellisent/payloads/" + id('A') + ".rtf", id('E'));
    ASSERT_TRUE(moved.ok()) << qPrintable(moved.error());
    EXPECT_EQ(contentsOf(*moved.value()), QByteArray("changed"));

    // A source that does not exist makes the duplicate fail.
    EXPECT_FALSE(store.duplicate(folder() + "/" + id('F') + ".png", id('F')).ok());
    EXPECT_EQ(entries(),
        QStringList({ id('A') + ".rtf", id('B') + ".rtf", id('C'), id('D'), id('E') + ".rtf" }));
}

TEST_F(PayloadStoreTest, OnlyFilesOfTheStoresOwnNamesAreEverDeleted)
{
    // Own names are the exact id, optionally with one short extension, optionally followed by one
    // more suffix of the kind a cut-off write leaves. Changes in case, length, prefix, a doubled
    // dot or an extra trailing suffix all disqualify the name.
    const struct
    {
        QString name;
        bool own;
    } names[] = {
        { id('A'), true },
        { id('A') + ".png", true },
        { id('A') + ".html", true },
        { id('A') + ".png.x1Y2z3", true }, // a temporary file left by a cut-off write
        { id('A').toLower() + ".png", false },
        { id('A') + ".png.x1Y2z3.more", false },
        { id('A') + "..png", false },
        { id('A') + ".png/", false },
        { id('A').left(35) + ".png", false },
        { "x" + id('A') + ".png", false },
        { id('A') + " copy.png", false },
        { id('A') + ".averyveryverylongext", false },
        { QStringLiteral("photo.png"), false },
        { QStringLiteral(".hidden"), false },
        { QString(), false },
    };
    for (const auto& n : names) {
        EXPECT_EQ(PayloadStore::isOwnFileName(n.name), n.own) << qPrintable(n.name);
    }
}

TEST_F(PayloadStoreTest, ClearAllTakesOnlyItsOwnFilesAndNeverFollowsLinks)
{
    writeFile(outside() + QStringLiteral("/precious.txt"), "keep me");
    ASSERT_TRUE(QDir().mkpath(outside() + QStringLiteral("/nested")));
    writeFile(outside() + QStringLiteral("/nested/deep.txt"), "keep me too");
    writeFile(outside() + "/" + id('E') + ".png", "a file of the same pattern, outside");

    // These files are written directly, not through a store, so nothing here counts as a write
    // still in flight.
    writeFile(folder() + "/" + id('A') + ".png", "png");
    writeFile(folder() + "/" + id('B') + ".png.x1Y2z3", "left by a cut-off write");
    writeFile(folder() + QStringLiteral("/x.png"), "the user's own");
    writeFile(folder() + QStringLiteral("/.hidden"), "dot file");
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/stray/inner")));
    writeFile(folder() + QStringLiteral("/stray/inner/file"), "stray");
    // A folder with an own name is still a folder, and the clear must leave it and its contents.
    ASSERT_TRUE(QDir().mkpath(folder() + "/" + id('C') + ".png"));
    writeFile(folder() + "/" + id('C') + ".png/inside", "a folder under a clip's name");
    ASSERT_TRUE(QFile::link(outside(), folder() + QStringLiteral("/linked-folder")));
    // The links D, E.png and F have own names; F dangles. The clear removes each link itself and
    // leaves every target as it was.
    ASSERT_TRUE(QFile::link(outside(), folder() + "/" + id('D')));
    ASSERT_TRUE(QFile::link(outside() + "/" + id('E') + ".png", folder() + "/" + id('E') + ".png"));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("nowhere")), folder() + "/" + id('F')));

    PayloadStore store(folder());
    store.clearAll();

    // What remains is only what is not the store's: the user's files, the stray tree, the folder
    // named like a clip, and the link with a foreign name.
    EXPECT_EQ(
        entries(), QStringList({ ".hidden", id('C') + ".png", "linked-folder", "stray", "x.png" }));
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(contentsOf(folder() + "/" + id('C') + ".png/inside"),
        QByteArray("a folder under a clip's name"));
    EXPECT_EQ(contentsOf(folder() + QStringLiteral("/stray/inner/file")), QByteArray("stray"));
    EXPECT_EQ(contentsOf(outside() + QStringLiteral("/precious.txt")), QByteArray("keep me"));
    EXPECT_EQ(
        contentsOf(outside() + QStringLiteral("/nested/deep.txt")), QByteArray("keep me too"));
    EXPECT_EQ(contentsOf(outside() + "/" + id('E') + ".png"),
        QByteArray("a file of the same pattern, outside"));

    PayloadStore missing(m_dir.filePath(QStringLiteral("never-created")));
    // Clearing a folder that was never created leaves it absent rather than creating it.
    missing.clearAll();
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("never-created"))));
}

TEST_F(PayloadStoreTest, AFolderThatIsALinkKeepsWorkingAndLosesOnlyTheStoresOwnFiles)
{
    // payloads/ is a link to a folder on another disk that holds the user's files as well.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    const QString disk = m_dir.filePath(QStringLiteral("other-disk/big"));
    ASSERT_TRUE(QDir().mkpath(disk + QStringLiteral("/album")));
    ASSERT_TRUE(QFile::link(disk, folder()));
    writeFile(disk + QStringLiteral("/notes.txt"), "the user's notes");
    writeFile(disk + QStringLiteral("/album/photo.jpg"), "a photo");
    ASSERT_TRUE(QFile::link(outside(), disk + QStringLiteral("/shortcut")));
    writeFile(outside() + QStringLiteral("/target.txt"), "behind the shortcut");

    PayloadStore store(folder());
    // With the folder being a link, preparing it keeps the link instead of replacing it with a
    // real folder.
    ASSERT_TRUE(store.prepareDirectory());
    EXPECT_TRUE(QFileInfo(folder()).isSymLink());
    const QString kept = store.write("kept", id('A'), QStringLiteral("png")).value();
    const QString orphan = store.write("orphan", id('B'), QStringLiteral("png")).value();
    store.markStored(kept);
    store.markStored(orphan);
    EXPECT_EQ(contentsOf(disk + "/" + id('A') + ".png"), QByteArray("kept"));

    // Both files are marked stored, so the sweep removes the orphan file B and keeps only the file
    // named in the list.
    store.removeFilesOtherThan({ kept });
    const QStringList theUsers = { "album", "notes.txt", "shortcut" };
    EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        QStringList({ id('A') + ".png", "album", "notes.txt", "shortcut" }));

    store.clearAll();
    EXPECT_EQ(
        QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), theUsers);
    EXPECT_EQ(contentsOf(disk + QStringLiteral("/album/photo.jpg")), QByteArray("a photo"));
    EXPECT_EQ(
        contentsOf(outside() + QStringLiteral("/target.txt")), QByteArray("behind the shortcut"));
    EXPECT_TRUE(QFileInfo(folder()).isSymLink()) << "the link itself stays";
    // Writes still go through the link after a clear.
    EXPECT_TRUE(store.write("again", id('C'), QStringLiteral("png")).ok());

    // The other disk not mounted: the link stays for when it is back, and writes fail meanwhile.
    ASSERT_TRUE(QDir().rename(disk, disk + QStringLiteral(".unmounted")));
    // While the link dangles, preparing the folder fails and the link is left in place for when
    // the disk comes back.
    EXPECT_FALSE(store.prepareDirectory());
    EXPECT_TRUE(QFileInfo(folder()).isSymLink());
    EXPECT_FALSE(store.write("lost", id('D'), QStringLiteral("png")).ok());
    ASSERT_TRUE(QDir().rename(disk + QStringLiteral(".unmounted"), disk));
    EXPECT_TRUE(store.prepareDirectory());
}

TEST_F(PayloadStoreTest, RowsOfAMovedDataFolderResolveToTheSameNameHereAndKeepTheirFiles)
{
    PayloadStore store(folder());
    const QString here = folder() + "/" + id('A') + ".png";
    writeFile(here, "moved with the folder");
    writeFile(folder() + "/" + id('B') + ".png", "no row names it");

    const struct
    {
        QString stored;
        QString resolved;
    } cases[] = {
        { here, here }, { "/home/old/.local/share/Vellisent/payloads/" + id('A') + ".png", here },
        { "/mnt/backup/payloads/./" + id('A') + ".png", here },
        // Anything but a file of the store's own name directly in a payloads folder stays.
        { "/home/old/Pictures/" + id('A') + ".png", "/home/old/Pictures/" + id('A') + ".png" },
        { "/old/payloads/../../etc/" + id('A') + ".png",
            "/old/payloads/../../etc/" + id('A') + ".png" },
        { "/old/payloads/photo.png", "/old/payloads/photo.png" },
        { "/old/payloads/sub/" + id('A') + ".png", "/old/payloads/sub/" + id('A') + ".png" },
        { "payloads/" + id('A') + ".png", "payloads/" + id('A') + ".png" }, // relative
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.resolve(c.stored), c.resolved) << qPrintable(c.stored);
    }
    EXPECT_EQ(store.resolve(std::optional<QString>()), std::nullopt);

    // The sweep keeps what a row names by its old path; only the file no row names goes.
    store.removeFilesOtherThan({ "/home/old/.local/share/Vellisent/payloads/" + id('A') + ".png" });
    EXPECT_EQ(entries(), QStringList({ id('A') + ".png" }));

    // Removing the row's file by its old path takes the file here.
    EXPECT_TRUE(store.removeFile("/home/old/.local/share/Vellisent/payloads/" + id('A') + ".png"));
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(PayloadStoreTest, SweepsLeaveAFileWhoseRowIsNotStoredYetAlone)
{
    PayloadStore store(folder());
    const QString stored = store.write("stored", id('A'), QStringLiteral("png")).value();
    store.markStored(stored);
    const QString inFlight = store.write("in flight", id('B'), QStringLiteral("png")).value();
    // What a write still running looks like: the temporary file beside its target's name.
    writeFile(inFlight + QStringLiteral(".tmpXyz"), "half written");
    const QString givenUp = store.write("given up", id('C'), QStringLiteral("png")).value();
    // After its removal, C no longer counts as in flight, so a file later placed under its name is
    // swept.
    ASSERT_TRUE(store.removeFile(givenUp));
    writeFile(folder() + "/" + id('C') + ".png", "a stray under a name once in flight");

    // With nothing listed to keep, the stored A and the stray C go, while the unstored B and its
    // temporary file stay.
    store.removeFilesOtherThan({});
    EXPECT_EQ(entries(), QStringList({ id('B') + ".png", id('B') + ".png.tmpXyz" }));

    // A was marked stored earlier, so when it is written back the clear takes it again while still
    // sparing B.
    writeFile(stored, "stored");
    store.clearAll();
    EXPECT_EQ(entries(), QStringList({ id('B') + ".png", id('B') + ".png.tmpXyz" }));
    EXPECT_EQ(contentsOf(inFlight), QByteArray("in flight"));

    // Once its row is stored the file goes with the next clear.
    store.markStored(inFlight);
    store.clearAll();
    EXPECT_TRUE(entries().isEmpty()) << qPrintable(entries().join(QLatin1Char(' ')));
}

TEST_F(PayloadStoreTest, RemovingAPathFromTheDatabaseStaysInsideTheFolder)
{
    const QString victim = outside() + "/" + id('9') + ".png";
    writeFile(victim, "user file");
    writeFile(folder() + "/" + id('A') + ".png", "payload");
    writeFile(folder() + QStringLiteral("/photo.png"), "the user's own");
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/sub")));
    writeFile(folder() + "/sub/" + id('B') + ".png", "nested");
    ASSERT_TRUE(QDir().mkpath(folder() + "/" + id('C')));
    ASSERT_TRUE(QFile::link(victim, folder() + "/" + id('E') + ".png"));
    // The door link lets data/door/ lead into the elsewhere tree, so that path reaches the victim
    // file through a link.
    ASSERT_TRUE(QFile::link(outside(), m_dir.filePath(QStringLiteral("data/door"))));

    struct Case
    {
        QString path;
        bool removed;
    };
    // Only two paths remove anything: the own-name link E.png, which removes the link itself, and
    // A.png reached through a "." step. Relative paths, foreign names, nested files, folders and
    // absent files all report false.
    const Case cases[] = {
        { victim, false },
        { folder() + "/../../elsewhere/" + id('9') + ".png", false },
        { m_dir.filePath("data/door/" + id('9') + ".png"), false },
        { "data/payloads/" + id('A') + ".png", false }, // relative
        { folder() + QStringLiteral("/photo.png"), false }, // not a name the store gives
        { folder() + QStringLiteral("/sub"), false },
        { folder() + "/sub/" + id('B') + ".png", false },
        { folder() + "/" + id('C'), false }, // a folder, whatever its name
        { folder() + "/" + id('D') + ".png", false }, // absent
        { folder() + "/" + id('E') + ".png", true }, // the link, not its target
        { folder() + "/./" + id('A') + ".png", true },
    };
    const PayloadStore store(folder());
    for (const Case& c : cases) {
        EXPECT_EQ(store.removeFile(c.path), c.removed) << qPrintable(c.path);
    }
    EXPECT_EQ(contentsOf(victim), QByteArray("user file"));
    EXPECT_EQ(contentsOf(folder() + "/sub/" + id('B') + ".png"), QByteArray("nested"));
    // The remaining entries are the folder named C, the user's photo and the sub tree; the victim
    // file outside is untouched.
    EXPECT_EQ(entries(), QStringList({ id('C'), "photo.png", "sub" }));
}

TEST_F(PayloadStoreTest, LooseModesOfItsOwnFilesAreTightenedWithoutFollowingLinks)
{
    const QString loose = folder() + "/" + id('A') + ".png";
    const QString readOnly = folder() + "/" + id('B') + ".png";
    const QString foreign = folder() + QStringLiteral("/notes.txt");
    const QString outsideFile = outside() + QStringLiteral("/shared.png");
    for (const QString& path : { loose, readOnly, foreign, outsideFile }) {
        writeFile(path, "bytes");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0400), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(outsideFile).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(outsideFile, folder() + "/" + id('C') + ".png"));

    const PayloadStore store(folder());
    // Only the 0666 file is changed. The 0400 file has no group or other bits, notes.txt has a
    // foreign name, and the link C.png is not followed to its target.
    EXPECT_EQ(store.restrictFileModes(), 1);
    EXPECT_EQ(modeOf(loose), 0600u);
    EXPECT_EQ(modeOf(readOnly), 0400u) << "already private";
    EXPECT_EQ(modeOf(foreign), 0666u) << "not the store's";
    EXPECT_EQ(modeOf(outsideFile), 0644u) << "behind a link";

    if (::geteuid() == 0) {
        // Root owns everything it may change; a file of another user is still left alone.
        const QString others = folder() + "/" + id('D') + ".png";
        writeFile(others, "someone else's");
        ASSERT_EQ(::chmod(QFile::encodeName(others).constData(), 0666), 0);
        // Gives the file to another user, whose file is not changed even by root. It is the only
        // loose own file left, so the count is 0.
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
        EXPECT_EQ(store.restrictFileModes(), 0);
        EXPECT_EQ(modeOf(others), 0666u);
    }
}

} // namespace
