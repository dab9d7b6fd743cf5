#include "Features/Drawer/Preview/PreviewCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The permission bits of a file or folder as the file system holds them.
unsigned modeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : ~0u;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
    return path;
}

// An entry as a conversion makes it: written in a work folder, then stored.
std::optional<QString> storeEntry(PreviewCache& cache, const QString& key, int bytes)
{
    const QString work = cache.makeWorkFolder();
    EXPECT_FALSE(work.isEmpty());
    const auto stored = cache.store(
        key, QStringLiteral("pdf"), writeFile(work + "/out.pdf", QByteArray(bytes, 'x')));
    QDir(work).removeRecursively();
    return stored;
}

// Waits until a file touched now gets a later time than `path` holds. The cache orders its
// entries by their times, and two uses within one tick of the file system's clock look alike.
bool fileClockPassed(const std::optional<QString>& path, const QString& probe)
{
    if (!path)
        return false;
    const QDateTime held = QFileInfo(*path).fileTime(QFileDevice::FileModificationTime);
    for (int touch = 0; touch < 1'000'000; ++touch) {
        writeFile(probe, "tick");
        if (QFileInfo(probe).fileTime(QFileDevice::FileModificationTime) > held)
            return true;
    }
    return false;
}

} // namespace

TEST(PreviewCacheTest, AnEntryIsFoundUntilItsSourceChanges)
{
    QTemporaryDir dir;
    const QString source = writeFile(dir.filePath(QStringLiteral("report.docx")), "first");
    const auto key = PreviewCache::keyFor(source);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 64);
    EXPECT_FALSE(PreviewCache::keyFor(dir.filePath(QStringLiteral("missing.docx"))));

    PreviewCache cache(dir.filePath(QStringLiteral("cache/Vellisent/previews")));
    EXPECT_FALSE(cache.find(*key, QStringLiteral("pdf")));
    const auto stored = storeEntry(cache, *key, 100);
    ASSERT_TRUE(stored);
    EXPECT_EQ(cache.find(*key, QStringLiteral("pdf")), stored);
    EXPECT_EQ(modeOf(*stored), 0600u);

    // Same size, another modification time; then another size: both are other keys.
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(
        QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    const auto touched = PreviewCache::keyFor(source);
    EXPECT_NE(touched, key);
    writeFile(source, "second, longer");
    EXPECT_NE(PreviewCache::keyFor(source), touched);
    EXPECT_NE(PreviewCache::keyFor(source), key);
}

TEST(PreviewCacheTest, StoringKeepsTheFolderUnderItsLimitByDroppingTheLeastRecentlyUsed)
{
    QTemporaryDir dir;
    PreviewCache cache(dir.filePath(QStringLiteral("previews")), 1000);
    const QString a(64, 'a'), b(64, 'b'), c(64, 'c'), d(64, 'd');
    const QString probe = dir.filePath(QStringLiteral("probe"));
    const auto storedA = storeEntry(cache, a, 400);
    ASSERT_TRUE(fileClockPassed(storedA, probe));
    const auto storedB = storeEntry(cache, b, 400);
    ASSERT_TRUE(fileClockPassed(storedB, probe));
    // Using a renews it, so b is now the one used longest ago.
    const auto renewedA = cache.find(a, QStringLiteral("pdf"));
    ASSERT_TRUE(fileClockPassed(renewedA, probe));
    ASSERT_TRUE(storeEntry(cache, c, 400));

    EXPECT_TRUE(cache.find(a, QStringLiteral("pdf")));
    EXPECT_FALSE(cache.find(b, QStringLiteral("pdf")));
    EXPECT_TRUE(cache.find(c, QStringLiteral("pdf")));
    EXPECT_LE(cache.size(), 1000);

    // An entry larger than the whole limit is still kept: it is the one just asked for.
    ASSERT_TRUE(storeEntry(cache, d, 5000));
    EXPECT_TRUE(cache.find(d, QStringLiteral("pdf")));
    EXPECT_EQ(cache.size(), 5000);
}
