#include "Platform/GstRegistryFile.h"

#include "Utils/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// GStreamer's binary list opens with this mark, then its format's version.
constexpr char kMagic[] = "\xc0\xde\xf0\x0d";
constexpr qint64 kMinBytes = 64;
// A system with every plug-in package lists them in a few megabytes.
constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;

QString pluginFolder()
{
    return QStringLiteral(VELLISENT_GST_PLUGINS_DIR);
}

// What the list depends on, as a short name: every plug-in and GStreamer's core library.
QString plugInSetName()
{
    const QDir plugins(pluginFolder());
    QFileInfoList files
        = plugins.entryInfoList({ QStringLiteral("*.so") }, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return {};
    files.append(
        QFileInfo(QFileInfo(plugins.absoluteFilePath(QStringLiteral("../libgstreamer-1.0.so.0")))
                      .canonicalFilePath()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QFileInfo& file : files) {
        hash.addData(QFile::encodeName(file.fileName()));
        hash.addData(QByteArray::number(file.size()));
        hash.addData(QByteArray::number(file.lastModified().toMSecsSinceEpoch()));
        hash.addData(QByteArrayView("\n"));
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

} // namespace

QString GstRegistryFile::folder()
{
    return AppPaths::cacheHome() + QStringLiteral("/Vellisent/gstreamer");
}

bool GstRegistryFile::looksSound(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    char head[sizeof kMagic - 1] {};
    const bool sound = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::geteuid() && info.st_nlink == 1 && info.st_size >= kMinBytes
        && info.st_size <= kMaxBytes && ::pread(fd, head, sizeof head, 0) == qsizetype(sizeof head)
        && QByteArrayView(head, sizeof head) == QByteArrayView(kMagic, sizeof head);
    ::close(fd);
    return sound;
}

std::optional<GstRegistryFile> GstRegistryFile::forRenderers()
{
    // Every renderer's start asks, the PDF and video sessions' on the GUI thread: the plug-ins
    // are listed once a run, not a folder of them read and each one looked at for every start.
    static const QString name = plugInSetName();
    if (name.isEmpty())
        return std::nullopt;
    GstRegistryFile registry;
    registry.path = folder() + QStringLiteral("/registry-") + name + QStringLiteral(".bin");
    registry.ready = looksSound(registry.path);
    if (registry.ready)
        return registry;
    if (!AppPaths::ensureDirectory(folder()))
        return std::nullopt;
    // Lists of earlier plug-in sets, writes a renderer left unfinished, and a list that failed
    // the look: only the one about to be written stays.
    const QDir lists(folder());
    for (const QString& entry : lists.entryList(QDir::Files | QDir::System | QDir::Hidden))
        if (entry.startsWith(QStringLiteral("registry-")))
            QFile::remove(lists.absoluteFilePath(entry));
    return registry;
}
