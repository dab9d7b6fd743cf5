#include "App/SingleInstanceLock.h"

#include <QDir>

SingleInstanceLock::SingleInstanceLock(const QString& dataDirectory)
    : m_path(QDir(dataDirectory).filePath(QStringLiteral("vellisent.lock")))
    , m_lock(m_path)
{
    // The program runs for days: only a dead owner makes the lock stale, never its age.
    m_lock.setStaleLockTime(0);
}

bool SingleInstanceLock::tryLock()
{
    if (m_lock.isLocked()) {
        return true;
    }
    return m_lock.tryLock(0);
}

QString SingleInstanceLock::alreadyRunningMessage()
{
    return QStringLiteral("Vellisent is already running.");
}
