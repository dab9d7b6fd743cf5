#include "Utils/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace AppPaths {
namespace {

// The clip history can hold passwords, so every folder the program creates is owner-only.
constexpr mode_t privateDirectoryMode = 0700;

QString resolvedOverride(const QString& raw)
{
    // Relative values are pinned to the working directory of their first use; stored payload
    // paths must stay valid for runs started elsewhere (an autostart run starts in $HOME).
    static QMutex mutex;
    static QHash<QString, QString> resolved;
    const QMutexLocker locker(&mutex);
    auto it = resolved.constFind(raw);
    if (it == resolved.constEnd()) {
        it = resolved.insert(raw, QDir::cleanPath(QFileInfo(raw).absoluteFilePath()));
    }
    return *it;
}

QString homeDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty()) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) {
        return QString::fromLocal8Bit(entry->pw_dir);
    }
    return {};
}

// The base-directory rules: the variable when it holds an absolute path (a relative one is
// ignored), else the folder under the home directory.
QString baseDirectory(const char* variable, const QString& underHome)
{
    const QString xdg = qEnvironmentVariable(variable);
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
        return QDir::cleanPath(xdg);
    }
    const QString home = homeDirectory();
    if (!home.isEmpty()) {
        return QDir::cleanPath(home + QLatin1Char('/') + underHome);
    }
    return QDir::cleanPath(QDir::tempPath());
}

QString subdirectory(const QString& name)
{
    const QString path = appSupportDirectory() + QLatin1Char('/') + name;
    ensureDirectory(path);
    return path;
}

} // namespace

QString dataHome()
{
    return baseDirectory("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString configHome()
{
    return baseDirectory("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString cacheHome()
{
    return baseDirectory("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

bool ensureDirectory(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QFileInfo info(clean);
    if (info.isDir()) {
        return true;
    }
    const QString parent = info.path();
    if (parent != clean && !ensureDirectory(parent)) {
        return false;
    }
    const QByteArray encoded = QFile::encodeName(clean);
    if (::mkdir(encoded.constData(), privateDirectoryMode) == 0) {
        return true;
    }
    // Another process may have created it in between.
    return errno == EEXIST && QFileInfo(clean).isDir();
}

QString appSupportDirectory()
{
    const QString raw = qEnvironmentVariable("VELLISENT_DATA_DIR");
    const QString directory
        = raw.isEmpty() ? dataHome() + QStringLiteral("/Vellisent") : resolvedOverride(raw);
    ensureDirectory(directory);
    return directory;
}

QString payloadsDirectory()
{
    return subdirectory(QStringLiteral("payloads"));
}

QString pluginsDirectory()
{
    return subdirectory(QStringLiteral("Plugins"));
}

std::optional<QString> moveAside(const QString& path, const QString& label, int firstNumber)
{
    const QString stamp
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QLatin1Char('.') + label + QLatin1Char('-') + stamp;
    QString target = base;
    for (int n = firstNumber; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        target = base + QLatin1Char('-') + QString::number(n);
    }
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        return std::nullopt;
    }
    return target;
}

} // namespace AppPaths
