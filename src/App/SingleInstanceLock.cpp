#include "App/SingleInstanceLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// QLockFile says only that the file could not be made; the system's reason comes from trying
// the same creation once more ourselves.
QString creationFailureReason(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    errno = 0;
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
        ::unlink(encoded.constData());
        return QStringLiteral("the lock could not be taken");
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

// Holds the process's file-creation mask at owner-only while it lives: the lock file is created
// inside QLockFile, which asks for 0666 and leaves the rest to the mask. Only used before the
// application starts other threads, whose files would otherwise come out owner-only too.
class OwnerOnlyCreation
{
public:
    OwnerOnlyCreation()
        : m_previous(::umask(077))
    { }
    ~OwnerOnlyCreation() { ::umask(m_previous); }
    OwnerOnlyCreation(const OwnerOnlyCreation&) = delete;
    OwnerOnlyCreation& operator=(const OwnerOnlyCreation&) = delete;

private:
    mode_t m_previous;
};

} // namespace

SingleInstanceLock::SingleInstanceLock(const QString& dataDirectory)
    : m_path(QDir(dataDirectory).filePath(fileName()))
    , m_lock(m_path)
{
    // The program runs for days: only a dead owner makes the lock stale, never its age.
    m_lock.setStaleLockTime(0);
}

SingleInstanceLock::Outcome SingleInstanceLock::acquire()
{
    if (m_lock.isLocked()) {
        m_failure.clear();
        return Outcome::acquired;
    }
    bool locked = false;
    {
        const OwnerOnlyCreation ownerOnly;
        locked = m_lock.tryLock(0);
    }
    if (locked) {
        m_failure.clear();
        return Outcome::acquired;
    }
    if (m_lock.error() == QLockFile::LockFailedError) {
        return Outcome::heldByAnotherCopy;
    }
    m_failure = QStringLiteral("Vellisent cannot create its lock file %1: %2.")
                    .arg(m_path, creationFailureReason(m_path));
    return Outcome::failed;
}

QString SingleInstanceLock::fileName()
{
    return QStringLiteral("vellisent.lock");
}

QString SingleInstanceLock::alreadyRunningMessage()
{
    return QStringLiteral("Vellisent is already running.");
}
