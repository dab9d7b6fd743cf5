/*
 * Keeps preview files in one folder, each named key.extension, where the key hashes a source
 * file's path, size and modification time. A stored file enters by rename from a work folder
 * inside the cache, and storeBytes writes into such a folder first. find renews an entry's
 * modification time. trim runs after each store and drops the entries with the oldest times until
 * the total fits the limit, sparing the entry just stored. ensureFolder runs before any write and
 * resets the folder's permissions.
 */
#include "Features/Drawer/Preview/PreviewCache.h"

#include "Utils/AppPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Hidden lets dot-named files count. The .work- folders are directories, so Files keeps them out
// of size() and trim().
constexpr auto kEntryFilter = QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot;

} // namespace

PreviewCache::PreviewCache(QString directory, qint64 byteLimit)
    : m_directory(std::move(directory))
    , m_byteLimit(byteLimit)
{ }

QString PreviewCache::defaultDirectory()
{
    return AppPaths::cacheHome() + QStringLiteral("/Vellisent/previews");
}

std::optional<QString> PreviewCache::keyFor(const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    if (!info.isFile())
        return std::nullopt;
    // The NUL bytes between the fields keep a path that ends in digits from running into the size
    // that follows it.
    const QByteArray identity = info.absoluteFilePath().toUtf8() + '\0'
        + QByteArray::number(info.size()) + '\0'
        + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    return QString::fromLatin1(
        QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex());
}

bool PreviewCache::ensureFolder() const
{
    if (!AppPaths::ensureDirectory(m_directory))
        return false;
    // The folder and the one above it are ours; keep both owner-only even when something else
    // made them first.
    const QByteArray own = QFile::encodeName(m_directory);
    ::chmod(own.constData(), 0700);
    ::chmod(QFile::encodeName(QFileInfo(m_directory).path()).constData(), 0700);
    return true;
}

std::optional<QString> PreviewCache::find(const QString& key, const QString& extension) const
{
    const QString path = m_directory + QLatin1Char('/') + key + QLatin1Char('.') + extension;
    const QFileInfo info(path);
    // A symlink, a directory or an empty file counts as a miss.
    if (!info.isFile() || info.isSymLink() || info.size() == 0)
        return std::nullopt;
    // The entry's modification time is its last use, which trimming goes by.
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
    return path;
}

std::optional<QString> PreviewCache::store(
    const QString& key, const QString& extension, const QString& file)
{
    if (!ensureFolder())
        return std::nullopt;
    const QString path = m_directory + QLatin1Char('/') + key + QLatin1Char('.') + extension;
    // The permissions are set before the move, so the entry is 0600 from the moment it has its
    // name.
    if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::nullopt;
    // rename() replaces an entry another conversion of the same file stored meanwhile in one
    // step, so a reader never sees half a file.
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(path).constData()) != 0)
        return std::nullopt;
    // The new path is spared, so it stays even when it alone is over the limit.
    trim(path);
    return path;
}

std::optional<QString> PreviewCache::storeBytes(
    const QString& key, const QString& extension, const QByteArray& bytes)
{
    const QString work = makeWorkFolder();
    if (work.isEmpty())
        return std::nullopt;
    const QString file = work + QStringLiteral("/entry");
    std::optional<QString> stored;
    {
        QFile out(file);
        // NewOnly fails if the file is already there. The write counts only when every byte went
        // out and the flush succeeded.
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly) && out.write(bytes) == bytes.size()
            && out.flush())
            stored = file;
    }
    if (stored)
        stored = store(key, extension, *stored);
    // The work folder goes whether or not the store succeeded; after a successful rename it is
    // empty.
    QDir(work).removeRecursively();
    return stored;
}

QString PreviewCache::makeWorkFolder() const
{
    if (!ensureFolder())
        return {};
    QTemporaryDir work(m_directory + QStringLiteral("/.work-XXXXXX"));
    if (!work.isValid())
        return {};
    // Keeps the folder after the QTemporaryDir goes out of scope; the caller removes it.
    work.setAutoRemove(false);
    return work.path();
}

qint64 PreviewCache::size() const
{
    qint64 total = 0;
    for (const QFileInfo& entry : QDir(m_directory).entryInfoList(kEntryFilter))
        total += entry.size();
    return total;
}

void PreviewCache::trim(const QString& keep) const
{
    // QDir::Time sorts by modification time, newest first.
    QFileInfoList entries = QDir(m_directory).entryInfoList(kEntryFilter, QDir::Time);
    qint64 total = 0;
    for (const QFileInfo& entry : entries)
        total += entry.size();
    // Newest first: drop from the end until the rest fits.
    for (auto it = entries.crbegin(); it != entries.crend() && total > m_byteLimit; ++it) {
        if (it->absoluteFilePath() == keep)
            continue;
        // A failed removal leaves the total as it was, and the walk goes on to the next newer
        // entry.
        if (QFile::remove(it->absoluteFilePath()))
            total -= it->size();
    }
}
