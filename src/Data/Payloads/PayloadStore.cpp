#include "Data/Payloads/PayloadStore.h"

#include "Models/ClipItem.h"
#include "Utils/AppLog.h"
#include "Utils/AppPaths.h"
#include "Utils/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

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

bool isUpperHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

QStringView lastComponent(QStringView path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

PayloadStore::PayloadStore(QString directory)
    : m_directory(QDir::cleanPath(QFileInfo(directory).absoluteFilePath()))
{ }

bool PayloadStore::isOwnFileName(const QString& name)
{
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", the form ClipItem::newId() gives.
    constexpr qsizetype idLength = 36;
    if (name.size() < idLength) {
        return false;
    }
    for (qsizetype i = 0; i < idLength; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? name.at(i) != u'-' : !isUpperHexDigit(name.at(i))) {
            return false;
        }
    }
    // Then up to two suffixes: the extension, and a temporary file's random part.
    int suffixes = 0;
    qsizetype i = idLength;
    while (i < name.size()) {
        if (name.at(i) != u'.' || ++suffixes > 2) {
            return false;
        }
        const qsizetype start = ++i;
        while (i < name.size() && isAsciiLetterOrDigit(name.at(i))) {
            ++i;
        }
        if (i == start || i - start > 16) {
            return false;
        }
    }
    return true;
}

QString PayloadStore::resolve(const QString& storedPath) const
{
    const QStringView name = lastComponent(storedPath);
    const qsizetype folderLength = storedPath.size() - name.size() - 1;
    if (folderLength == m_directory.size() && storedPath.startsWith(m_directory)) {
        return storedPath; // already here: the common case, without a copy
    }
    if (!isOwnFileName(name.toString())) {
        return storedPath;
    }
    const QString clean = QDir::cleanPath(storedPath);
    if (!QDir::isAbsolutePath(clean) || lastComponent(clean) != name) {
        return storedPath;
    }
    const QStringView folder = QStringView(clean).first(clean.size() - name.size() - 1);
    if (lastComponent(folder) != u"payloads") {
        return storedPath;
    }
    return m_directory + QLatin1Char('/') + name.toString();
}

std::optional<QString> PayloadStore::resolve(const std::optional<QString>& storedPath) const
{
    if (!storedPath) {
        return std::nullopt;
    }
    return resolve(*storedPath);
}

void PayloadStore::resolve(QList<ClipItem>& clips) const
{
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const std::optional<QString>& stored = clips.at(i).payloadPath;
        if (!stored) {
            continue;
        }
        QString resolved = resolve(*stored);
        // Only a changed path touches the list, so a listing of this folder's own paths is
        // neither copied nor detached.
        if (resolved != *stored) {
            clips[i].payloadPath = std::move(resolved);
        }
    }
}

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

    // Owner-only from its creation on; checked to the last byte and synced before it takes the
    // name, so a full disk fails the write instead of leaving a short picture behind.
    const auto written = AtomicFile::replace(target, bytes, 0600, AtomicFile::Link::replace);
    if (!written) {
        return fail(written.error());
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
    QFile source(resolve(*path));
    if (!source.copy(target)) {
        return DuplicateResult::failure(source.errorString());
    }
    QFile::setPermissions(target, ownerOnly);
    return std::optional<QString>(target);
}

QStringList PayloadStore::entryNames() const
{
    // System takes in broken links; Hidden takes in dot files. A folder that is itself a link is
    // listed where it points; its entries are then looked at one by one, never followed.
    return QDir(m_directory)
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool PayloadStore::removeOwnEntry(const QString& name) const
{
    if (!isOwnFileName(name) || isInFlight(name)) {
        return false;
    }
    const QByteArray path = QFile::encodeName(m_directory + QLatin1Char('/') + name);
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) {
        return false;
    }
    // A folder under a clip's name is still no file of ours; a link goes as a link.
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        return false;
    }
    return ::unlink(path.constData()) == 0;
}

void PayloadStore::clearAll()
{
    for (const QString& name : entryNames()) {
        removeOwnEntry(name);
    }
}

void PayloadStore::removeFilesOtherThan(const QStringList& referenced) const
{
    // By name: a row may name the file's place in an earlier data folder.
    QSet<QString> keep;
    for (const QString& path : referenced) {
        keep.insert(lastComponent(path).toString());
    }
    for (const QString& name : entryNames()) {
        if (!keep.contains(name)) {
            removeOwnEntry(name);
        }
    }
}

int PayloadStore::restrictFileModes() const
{
    int changed = 0;
    const uid_t user = ::geteuid();
    for (const QString& name : entryNames()) {
        if (!isOwnFileName(name)) {
            continue;
        }
        const QByteArray path = QFile::encodeName(m_directory + QLatin1Char('/') + name);
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != user
            || (info.st_mode & 077) == 0) {
            continue;
        }
        if (::chmod(path.constData(), 0600) == 0) {
            ++changed;
        }
    }
    return changed;
}

bool PayloadStore::prepareDirectory() const
{
    const QFileInfo info(m_directory);
    // A link to a folder that is not there (a disk not mounted yet) is the user's way of keeping
    // the files elsewhere: it stays, and writes fail until the folder is back.
    if (info.isSymLink() && !info.exists()) {
        qCWarning(AppLog::clipboard(), "The payloads folder is a link to a missing folder: %s",
            qUtf8Printable(info.symLinkTarget()));
        return false;
    }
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
    settle(lastComponent(path).toString());
    const QString resolved = resolve(path);
    const QStringView name = lastComponent(resolved);
    // A path that does not stand for a file here names something that is not the store's.
    if (resolved.size() != m_directory.size() + 1 + name.size()
        || !resolved.startsWith(m_directory)) {
        return false;
    }
    return removeOwnEntry(name.toString());
}

void PayloadStore::removeFiles(const QStringList& paths) const
{
    for (const QString& path : paths) {
        removeFile(path);
    }
}
