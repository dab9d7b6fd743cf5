#include "Data/Payloads/PayloadStore.h"

#include "Models/ClipItem.h"
#include "Utils/AppLog.h"
#include "Utils/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <sys/stat.h>

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Clip ids and extensions come from the program itself; a name that is not one plain path
// component would place the file outside the folder.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString fileName(const QString& id, const QString& extension)
{
    return extension.isEmpty() ? id : id + QLatin1Char('.') + extension;
}

} // namespace

PayloadStore::PayloadStore(QString directory)
    : m_directory(QDir::cleanPath(QFileInfo(directory).absoluteFilePath()))
{ }

Result<QString> PayloadStore::write(
    const QByteArray& bytes, const QString& id, const QString& fileExtension)
{
    const QString name = fileName(id, fileExtension);
    if (!isPlainFileName(name) || fileExtension.contains(QLatin1Char('/'))) {
        return Result<QString>::failure(QStringLiteral("Invalid payload file name."));
    }
    AppPaths::ensureDirectory(m_directory);
    const QString target = m_directory + QLatin1Char('/') + name;
    // In flight before the first byte lands, so that no sweep running meanwhile takes the
    // temporary file or the file it becomes.
    {
        std::lock_guard lock(m_inFlightMutex);
        m_inFlight.insert(name);
    }
    const auto fail = [this, &name](const QString& error) {
        settle(name);
        return Result<QString>::failure(error);
    };

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(file.errorString());
    }
    // The temporary file becomes the payload file on commit; make it owner-only before any
    // byte lands in it.
    if (::fchmod(file.handle(), 0600) != 0) {
        file.cancelWriting();
        return fail(QStringLiteral("Could not restrict the payload file's permissions."));
    }
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return fail(error);
    }
    if (!file.commit()) {
        return fail(file.errorString());
    }
    return target;
}

void PayloadStore::markStored(const QString& path)
{
    settle(QFileInfo(path).fileName());
}

void PayloadStore::settle(const QString& name) const
{
    std::lock_guard lock(m_inFlightMutex);
    m_inFlight.remove(name);
}

bool PayloadStore::isInFlight(const QString& name) const
{
    std::lock_guard lock(m_inFlightMutex);
    if (m_inFlight.contains(name)) {
        return true;
    }
    // A file being written sits under a temporary name: the target's name and a suffix.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && m_inFlight.contains(name.left(dot));
}

Result<std::optional<QString>> PayloadStore::duplicate(
    const std::optional<QString>& path, const QString& id)
{
    using DuplicateResult = Result<std::optional<QString>>;
    if (!path) {
        return std::optional<QString>();
    }
    const QString name = fileName(id, ClipItem::pathExtension(*path));
    if (!isPlainFileName(name)) {
        return DuplicateResult::failure(QStringLiteral("Invalid payload file name."));
    }
    AppPaths::ensureDirectory(m_directory);
    const QString target = m_directory + QLatin1Char('/') + name;

    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        return DuplicateResult::failure(QStringLiteral("Destination file exists"));
    }
    QFile source(*path);
    if (!source.copy(target)) {
        return DuplicateResult::failure(source.errorString());
    }
    QFile::setPermissions(target, ownerOnly);
    return std::optional<QString>(target);
}

void PayloadStore::clearAll()
{
    const QDir folder(m_directory);
    if (!folder.exists()) {
        return;
    }
    // System takes in broken links; Hidden takes in dot files.
    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (isInFlight(entry.fileName())) {
            continue;
        }
        // Check for a link first: removing a linked folder recursively would empty its target.
        if (entry.isSymLink() || !entry.isDir()) {
            QFile::remove(entry.filePath());
        } else {
            QDir(entry.filePath()).removeRecursively();
        }
    }
}

void PayloadStore::removeFilesOtherThan(const QStringList& referenced) const
{
    const QDir folder(m_directory);
    if (!folder.exists()) {
        return;
    }
    QSet<QString> keep;
    for (const QString& path : referenced) {
        keep.insert(QDir::cleanPath(path));
    }
    const QFileInfoList entries
        = folder.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            continue;
        }
        const QString path = m_directory + QLatin1Char('/') + entry.fileName();
        if (!keep.contains(path) && !isInFlight(entry.fileName())) {
            QFile::remove(path);
        }
    }
}

bool PayloadStore::prepareDirectory() const
{
    const QFileInfo info(m_directory);
    if ((info.exists() || info.isSymLink()) && !info.isDir()) {
        const std::optional<QString> aside = AppPaths::moveAside(m_directory);
        if (!aside) {
            return false;
        }
        qCWarning(AppLog::clipboard(),
            "A file stood where the payloads folder belongs; moved to %s", qUtf8Printable(*aside));
    }
    return AppPaths::ensureDirectory(m_directory);
}

bool PayloadStore::removeFile(const QString& path) const
{
    const QFileInfo info(path);
    settle(info.fileName());
    if (!info.isAbsolute() || !isPlainFileName(info.fileName())) {
        return false;
    }
    // Compare the resolved parent folders, so ".." segments and links in the parent chain
    // cannot lead outside; the last component itself is never resolved.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString folder = QFileInfo(m_directory).canonicalFilePath();
    if (parent.isEmpty() || parent != folder) {
        return false;
    }
    if (info.isDir() && !info.isSymLink()) {
        return false;
    }
    return QFile::remove(path);
}

void PayloadStore::removeFiles(const QStringList& paths) const
{
    for (const QString& path : paths) {
        removeFile(path);
    }
}
