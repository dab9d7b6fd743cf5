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

mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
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
    QStringList entries() const
    {
        return QDir(folder()).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir m_dir;
};

TEST_F(PayloadStoreTest, WriteReplacesTheFileInOneStepAsAnOwnerOnlyFile)
{
    PayloadStore store(folder());
    const auto first
        = store.write(QByteArray("first version"), QStringLiteral("A"), QStringLiteral("png"));
    ASSERT_TRUE(first.ok()) << qPrintable(first.error());
    EXPECT_EQ(first.value(), folder() + QStringLiteral("/A.png"));
    EXPECT_EQ(contentsOf(first.value()), QByteArray("first version"));
    EXPECT_EQ(modeOf(first.value()), 0600u);

    // A reader that opened the old file keeps reading the whole old file: the new one was
    // written elsewhere and moved into place, never written over the old bytes.
    const int reader = ::open(QFile::encodeName(first.value()).constData(), O_RDONLY);
    ASSERT_GE(reader, 0);
    const QByteArray second(200000, 'z');
    const auto replaced = store.write(second, QStringLiteral("A"), QStringLiteral("png"));
    ASSERT_TRUE(replaced.ok()) << qPrintable(replaced.error());
    char buffer[64] = {};
    const ssize_t read = ::pread(reader, buffer, sizeof buffer, 0);
    ::close(reader);
    EXPECT_EQ(QByteArray(buffer, static_cast<int>(read)), QByteArray("first version"));

    EXPECT_EQ(contentsOf(replaced.value()), second);
    EXPECT_EQ(modeOf(replaced.value()), 0600u);
    EXPECT_EQ(entries(), QStringList({ "A.png" }));
}

TEST_F(PayloadStoreTest, WriteRecreatesAMissingFolderAndReportsOneItCannotCreate)
{
    PayloadStore store(folder());
    ASSERT_TRUE(QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively());
    const auto written
        = store.write(QByteArray("<b>x</b>"), QStringLiteral("B"), QStringLiteral("html"));
    ASSERT_TRUE(written.ok()) << qPrintable(written.error());
    EXPECT_EQ(contentsOf(written.value()), QByteArray("<b>x</b>"));
    EXPECT_EQ(modeOf(folder()), 0700u);

    const QString blocked = m_dir.filePath(QStringLiteral("blocker"));
    writeFile(blocked, "a plain file where the folder should be");
    PayloadStore blockedStore(blocked + QStringLiteral("/payloads"));
    const auto failed
        = blockedStore.write(QByteArray("x"), QStringLiteral("C"), QStringLiteral("png"));
    ASSERT_FALSE(failed.ok());
    EXPECT_FALSE(failed.error().isEmpty());

    for (const auto& [id, extension] :
        { std::pair { "../escape", "png" }, { "", "" }, { "D", "x/y" } }) {
        EXPECT_FALSE(store.write("x", QString::fromLatin1(id), QString::fromLatin1(extension)).ok())
            << id;
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("data/escape.png"))));
}

TEST_F(PayloadStoreTest, DuplicateCopiesUnderTheNewIdWithTheSourceExtension)
{
    PayloadStore store(folder());
    EXPECT_EQ(store.duplicate(std::nullopt, QStringLiteral("B")).value(), std::nullopt);
    EXPECT_TRUE(entries().isEmpty());

    const QString source
        = store.write(QByteArray("{\\rtf1 hi}"), QStringLiteral("A"), QStringLiteral("rtf"))
              .value();
    const auto copy = store.duplicate(source, QStringLiteral("B"));
    ASSERT_TRUE(copy.ok()) << qPrintable(copy.error());
    EXPECT_EQ(copy.value(), folder() + QStringLiteral("/B.rtf"));
    EXPECT_EQ(contentsOf(*copy.value()), QByteArray("{\\rtf1 hi}"));
    EXPECT_EQ(modeOf(*copy.value()), 0600u);
    EXPECT_EQ(contentsOf(source), QByteArray("{\\rtf1 hi}"));

    // The target must not exist yet; the existing copy is left as it was.
    writeFile(source, "changed");
    EXPECT_FALSE(store.duplicate(source, QStringLiteral("B")).ok());
    EXPECT_EQ(contentsOf(*copy.value()), QByteArray("{\\rtf1 hi}"));

    const QString bare = store.write("no extension", QStringLiteral("C"), QString()).value();
    EXPECT_EQ(bare, folder() + QStringLiteral("/C"));
    EXPECT_EQ(store.duplicate(bare, QStringLiteral("D")).value(), folder() + QStringLiteral("/D"));

    EXPECT_FALSE(
        store.duplicate(folder() + QStringLiteral("/missing.png"), QStringLiteral("E")).ok());
    EXPECT_EQ(entries(), QStringList({ "A.rtf", "B.rtf", "C", "D" }));
}

TEST_F(PayloadStoreTest, ClearAllRemovesEverythingButNeverFollowsLinks)
{
    writeFile(outside() + QStringLiteral("/precious.txt"), "keep me");
    ASSERT_TRUE(QDir().mkpath(outside() + QStringLiteral("/nested")));
    writeFile(outside() + QStringLiteral("/nested/deep.txt"), "keep me too");

    writeFile(folder() + QStringLiteral("/x.png"), "png");
    writeFile(folder() + QStringLiteral("/.hidden"), "dot file");
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/stray/inner")));
    writeFile(folder() + QStringLiteral("/stray/inner/file"), "stray");
    ASSERT_TRUE(QFile::link(outside(), folder() + QStringLiteral("/linked-folder")));
    ASSERT_TRUE(QFile::link(outside(), folder() + QStringLiteral("/stray/linked-folder")));
    ASSERT_TRUE(QFile::link(
        outside() + QStringLiteral("/precious.txt"), folder() + QStringLiteral("/linked-file")));
    ASSERT_TRUE(QFile::link(
        m_dir.filePath(QStringLiteral("nowhere")), folder() + QStringLiteral("/broken-link")));

    PayloadStore store(folder());
    store.clearAll();

    EXPECT_TRUE(entries().isEmpty()) << qPrintable(entries().join(QLatin1Char(' ')));
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_EQ(contentsOf(outside() + QStringLiteral("/precious.txt")), QByteArray("keep me"));
    EXPECT_EQ(
        contentsOf(outside() + QStringLiteral("/nested/deep.txt")), QByteArray("keep me too"));

    PayloadStore missing(m_dir.filePath(QStringLiteral("never-created")));
    missing.clearAll();
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("never-created"))));
}

TEST_F(PayloadStoreTest, SweepsLeaveAFileWhoseRowIsNotStoredYetAlone)
{
    PayloadStore store(folder());
    const QString stored
        = store.write("stored", QStringLiteral("A"), QStringLiteral("png")).value();
    store.markStored(stored);
    const QString inFlight
        = store.write("in flight", QStringLiteral("B"), QStringLiteral("png")).value();
    // What a write still running looks like: the temporary file beside its target's name.
    writeFile(inFlight + QStringLiteral(".tmpXyz"), "half written");
    const QString givenUp
        = store.write("given up", QStringLiteral("C"), QStringLiteral("png")).value();
    ASSERT_TRUE(store.removeFile(givenUp));
    writeFile(folder() + QStringLiteral("/C.png"), "a stray under a name once in flight");

    store.removeFilesOtherThan({});
    EXPECT_EQ(entries(), QStringList({ QStringLiteral("B.png"), QStringLiteral("B.png.tmpXyz") }));

    writeFile(stored, "stored");
    store.clearAll();
    EXPECT_EQ(entries(), QStringList({ QStringLiteral("B.png"), QStringLiteral("B.png.tmpXyz") }));
    EXPECT_EQ(contentsOf(inFlight), QByteArray("in flight"));

    // Once its row is stored the file goes with the next clear.
    store.markStored(inFlight);
    store.clearAll();
    EXPECT_TRUE(entries().isEmpty()) << qPrintable(entries().join(QLatin1Char(' ')));
}

TEST_F(PayloadStoreTest, RemovingAPathFromTheDatabaseStaysInsideTheFolder)
{
    writeFile(outside() + QStringLiteral("/victim.png"), "user file");
    writeFile(folder() + QStringLiteral("/own.png"), "payload");
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/sub")));
    writeFile(folder() + QStringLiteral("/sub/inner.png"), "nested");
    ASSERT_TRUE(QFile::link(
        outside() + QStringLiteral("/victim.png"), folder() + QStringLiteral("/link.png")));
    ASSERT_TRUE(QFile::link(outside(), m_dir.filePath(QStringLiteral("data/door"))));

    struct Case
    {
        QString path;
        bool removed;
    };
    const Case cases[] = {
        { outside() + QStringLiteral("/victim.png"), false },
        { folder() + QStringLiteral("/../../elsewhere/victim.png"), false },
        { m_dir.filePath(QStringLiteral("data/door/victim.png")), false },
        { QStringLiteral("data/payloads/own.png"), false }, // relative
        { folder() + QStringLiteral("/sub"), false },
        { folder() + QStringLiteral("/sub/inner.png"), false },
        { folder() + QStringLiteral("/absent.png"), false },
        { folder() + QStringLiteral("/link.png"), true }, // the link, not its target
        { folder() + QStringLiteral("/./own.png"), true },
    };
    const PayloadStore store(folder());
    for (const Case& c : cases) {
        EXPECT_EQ(store.removeFile(c.path), c.removed) << qPrintable(c.path);
    }
    EXPECT_EQ(contentsOf(outside() + QStringLiteral("/victim.png")), QByteArray("user file"));
    EXPECT_EQ(contentsOf(folder() + QStringLiteral("/sub/inner.png")), QByteArray("nested"));
    EXPECT_EQ(entries(), QStringList({ "sub" }));
}

} // namespace
