#include "App/DataFolderPrivacy.h"

#include "App/SingleInstanceLock.h"
#include "Data/Payloads/PayloadStore.h"
#include "Utils/AppLog.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace DataFolderPrivacy {
namespace {

QString octal(mode_t mode)
{
    return QStringLiteral("0%1").arg(mode & 07777, 3, 8, QLatin1Char('0'));
}

enum class Entry {
    chosenFolder, // the data folder, which the user may have chosen as a link
    folder, // a folder inside it: a link there is left alone
    file,
};

// Gives `path` the mode `wanted` when this user owns it and its group or others have any
// access. Only the data folder itself is looked at through a link; anything inside it must be
// a plain folder or a regular file. Returns a description of the change, or nothing.
QString tighten(const QString& path, const QString& label, mode_t wanted, Entry entry)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info;
    const int found = entry == Entry::chosenFolder ? ::stat(encoded.constData(), &info)
                                                   : ::lstat(encoded.constData(), &info);
    const bool isFolder = entry != Entry::file;
    if (found != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) == 0) {
        return {};
    }
    if (isFolder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        return {};
    }
    if (::chmod(encoded.constData(), wanted) != 0) {
        return {};
    }
    return QStringLiteral("%1 %2 -> %3").arg(label, octal(info.st_mode), octal(wanted));
}

} // namespace

QStringList tightenModes(const QString& dataDirectory, const PayloadStore& payloads)
{
    QStringList changed;
    const auto note = [&changed](const QString& description) {
        if (!description.isEmpty()) {
            changed << description;
        }
    };
    // The folder first: once it is closed to others, nobody else can swap a file in it for a
    // link between the look at the file and the change of its mode.
    note(tighten(dataDirectory, QStringLiteral("data folder"), 0700, Entry::chosenFolder));
    note(tighten(payloads.directory(), QStringLiteral("payloads folder"), 0700, Entry::folder));
    const QString database = QStringLiteral("clips.sqlite");
    for (const QString& name : { database, database + QStringLiteral("-wal"),
             database + QStringLiteral("-shm"), SingleInstanceLock::fileName() }) {
        note(tighten(dataDirectory + QLatin1Char('/') + name, name, 0600, Entry::file));
    }
    if (const int files = payloads.restrictFileModes(); files > 0) {
        note(QStringLiteral("%1 payload file(s) -> 0600").arg(files));
    }
    if (!changed.isEmpty()) {
        qCInfo(AppLog::database(), "Made the history private: %s",
            qUtf8Printable(changed.join(QStringLiteral(", "))));
    }
    return changed;
}

} // namespace DataFolderPrivacy
