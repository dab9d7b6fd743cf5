/*
 * Reads and copies plugin packages with raw POSIX calls, so links are never followed and only
 * regular files and folders are opened. copyTree walks a package through copyFolder, which lstats
 * each entry and hands regular files to copyRegularFile. readRegularFile applies the same
 * open-and-check to a single file and adds a size cap. Every failure comes back as a sentence that
 * failure() builds from errno. The canonical-path helpers keep a package's names inside its
 * folder, and removeAll clears away a copy.
 */
#include "Pipeline/PluginPackageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace PluginPackageFiles {
namespace {

namespace fs = std::filesystem;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Builds the common failure sentence. For example, failure("read", "lib/a.wasm", ENOENT) gives
// Could not read "lib/a.wasm": followed by the system's text for ENOENT and a full stop.
QString failure(const QString& what, const QString& name, int error)
{
    return QStringLiteral("Could not %1 \"%2\": %3.").arg(what, name, systemError(error));
}

// Closes a descriptor on every path out.
class Descriptor
{
public:
    // Takes ownership of a descriptor that may be negative when the open failed, so callers can
    // wrap the result before they check it.
    explicit Descriptor(int fd)
        : m_fd(fd)
    { }
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A write may take fewer bytes than asked, so the loop moves past what went out until size reaches
// 0. EINTR retries; any other error returns false and leaves errno for the caller's message.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

Result<void, QString> copyRegularFile(
    const QByteArray& source, const QByteArray& destination, const QString& name)
{
    using R = Result<void, QString>;
    // O_NOFOLLOW fails the open when the entry is a link. O_NONBLOCK keeps a pipe put in place of
    // the file from blocking the open.
    const Descriptor in(::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) {
        return R::failure(failure(QStringLiteral("read"), name, errno));
    }
    struct stat status
    {
    };
    if (::fstat(in.get(), &status) != 0) {
        return R::failure(failure(QStringLiteral("read"), name, errno));
    }
    // Swapped for something else since the folder was listed.
    if (!S_ISREG(status.st_mode)) {
        return R::failure(
            QStringLiteral("The package holds \"%1\", which is not a regular file.").arg(name));
    }
    // O_CREAT with O_EXCL fails if anything already exists at the destination, a link included, so
    // nothing already there is written into.
    const Descriptor out(::open(
        destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        return R::failure(failure(QStringLiteral("copy"), name, errno));
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(in.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return R::failure(failure(QStringLiteral("read"), name, errno));
        }
        if (count == 0) {
            break;
        }
        if (!writeAll(out.get(), buffer, static_cast<size_t>(count))) {
            return R::failure(failure(QStringLiteral("copy"), name, errno));
        }
    }
    return R::success();
}

// Copies one folder level and recurses into subfolders. The prefix is the entry's path from the
// package root and is used only in messages, so a.wasm inside lib is reported as "lib/a.wasm".
Result<void, QString> copyFolder(
    const fs::path& source, const fs::path& destination, const QString& prefix)
{
    using R = Result<void, QString>;
    std::error_code error;
    fs::directory_iterator it(source, error);
    if (error) {
        return R::failure(
            failure(QStringLiteral("list"), prefix.isEmpty() ? "." : prefix, error.value()));
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return R::failure(failure(QStringLiteral("list"), prefix, error.value()));
        }
        const fs::path from = it->path();
        const fs::path to = destination / from.filename();
        const QString name = prefix + QString::fromStdString(from.filename().string());
        struct stat status
        {
        };
        // lstat reports a link as a link instead of what it points to; this is what keeps the walk
        // from following links.
        if (::lstat(from.c_str(), &status) != 0) {
            return R::failure(failure(QStringLiteral("read"), name, errno));
        }
        if (S_ISLNK(status.st_mode)) {
            // readlink adds no terminating NUL, so the buffer is one byte longer than the size
            // lstat gave, or 4097 bytes when it gave 0. A result that fills the buffer is refused.
            std::string target(
                static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
            const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<size_t>(length) >= target.size()) {
                return R::failure(failure(QStringLiteral("read the link"), name, errno));
            }
            target.resize(static_cast<size_t>(length));
            // The target text is recreated as it is and never resolved, so a link pointing outside
            // the package stays a link.
            if (::symlink(target.c_str(), to.c_str()) != 0) {
                return R::failure(failure(QStringLiteral("copy the link"), name, errno));
            }
        } else if (S_ISDIR(status.st_mode)) {
            if (::mkdir(to.c_str(), 0700) != 0) {
                return R::failure(failure(QStringLiteral("create"), name, errno));
            }
            const R copied = copyFolder(from, to, name + QLatin1Char('/'));
            if (!copied) {
                return copied;
            }
        } else if (S_ISREG(status.st_mode)) {
            const R copied
                = copyRegularFile(QByteArray(from.c_str()), QByteArray(to.c_str()), name);
            if (!copied) {
                return copied;
            }
        } else {
            return R::failure(QStringLiteral(
                "The package holds \"%1\", a pipe, socket or device file, which cannot be "
                "installed.")
                                  .arg(name));
        }
    }
    return R::success();
}

} // namespace

// Opens and checks the file like copyRegularFile, then reads it in 64 KiB chunks. The size is
// checked twice. With maxBytes 1000, a file that is already 1500 bytes fails at the st_size check.
// A 900-byte file that grows to 1500 while being read fails on the chunk that takes the total past
// 1000.
Result<QByteArray> readRegularFile(const QString& path, const QString& displayName, qint64 maxBytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    const Descriptor fd(
        ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        return Result<QByteArray>::failure(failure(QStringLiteral("read"), displayName, errno));
    }
    struct stat status
    {
    };
    if (::fstat(fd.get(), &status) != 0) {
        return Result<QByteArray>::failure(failure(QStringLiteral("read"), displayName, errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return Result<QByteArray>::failure(
            QStringLiteral("%1 is not a regular file.").arg(displayName));
    }
    if (status.st_size > maxBytes) {
        return Result<QByteArray>::failure(QStringLiteral("%1 is too large.").arg(displayName));
    }
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Result<QByteArray>::failure(failure(QStringLiteral("read"), displayName, errno));
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, count);
        if (bytes.size() > maxBytes) {
            return Result<QByteArray>::failure(QStringLiteral("%1 is too large.").arg(displayName));
        }
    }
    return bytes;
}

Result<void, QString> copyTree(const QString& source, const QString& destination)
{
    return copyFolder(fs::path(QFile::encodeName(source).toStdString()),
        fs::path(QFile::encodeName(destination).toStdString()), QString());
}

QString canonicalPath(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool isSameOrInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty()) {
        return false;
    }
    if (path == folder) {
        return true;
    }
    // The trailing '/' stops a sibling with a longer name from matching: "/p/plugins2" is not
    // inside "/p/plugins", while "/p/plugins/a" is.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

bool resolvesInside(const QString& root, const QString& relativePath)
{
    const QString canonicalRoot = canonicalPath(root);
    const QString resolved = canonicalPath(root + QLatin1Char('/') + relativePath);
    // Excluding the root refuses names such as "." or "sub/.." that resolve back to it. A name
    // that is a link to /etc/x resolves outside the root and fails. A missing name canonicalises
    // to empty and fails too.
    return !canonicalRoot.isEmpty() && !resolved.isEmpty() && resolved != canonicalRoot
        && isSameOrInside(resolved, canonicalRoot);
}

bool removeAll(const QString& path)
{
    // remove_all removes a link itself and never descends through one.
    std::error_code error;
    const fs::path target(QFile::encodeName(path).toStdString());
    fs::remove_all(target, error);
    // symlink_status looks at the name itself, so a link whose target is gone still counts as
    // something left at the path.
    return !fs::exists(fs::symlink_status(target, error));
}

} // namespace PluginPackageFiles
