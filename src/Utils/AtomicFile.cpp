#include "Utils/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a chain of links at `path` ends in; `path` itself when it is no link.
QString linkTarget(const QString& path)
{
    QString current = path;
    // As many hops as the system itself follows before it gives up (ELOOP).
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink()) {
            break;
        }
        current = info.symLinkTarget();
    }
    return current;
}

bool writeAll(int fd, const QByteArray& bytes, int* error)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const size_t chunk = size_t(std::min<qsizetype>(left, qsizetype(1) << 30));
        const ssize_t written = ::write(fd, data, chunk);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            return false;
        }
        if (written == 0) {
            // No progress and no error: the device takes nothing more.
            *error = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

Result<void, QString> replace(const QString& path, const QByteArray& bytes, mode_t mode, Link link)
{
    const QString target = link == Link::follow ? linkTarget(path) : path;
    const QByteArray encodedTarget = QFile::encodeName(target);
    QByteArray temporary = encodedTarget + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return Result<void, QString>::failure(reason(errno));
    }
    const auto fail = [&temporary](int error, int openFd) {
        if (openFd >= 0) {
            ::close(openFd);
        }
        ::unlink(temporary.constData());
        return Result<void, QString>::failure(reason(error));
    };

    int error = 0;
    if (::fchmod(fd, mode) != 0) {
        return fail(errno, fd);
    }
    if (!writeAll(fd, bytes, &error)) {
        return fail(error, fd);
    }
    // A delayed allocation can fail only here; a file whose sync failed may not hold the bytes.
    if (::fsync(fd) != 0) {
        return fail(errno, fd);
    }
    if (::close(fd) != 0) {
        return fail(errno, -1);
    }
    if (::rename(temporary.constData(), encodedTarget.constData()) != 0) {
        return fail(errno, -1);
    }
    // The rename reaches the disk with the folder's next sync; ask for it now. A folder that
    // cannot be synced still holds the new file, so this cannot fail the write.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return Result<void, QString>::success();
}

} // namespace AtomicFile
