#pragma once

#include <QLockFile>
#include <QString>

// Keeps a second copy of the program from running on the same data directory: two monitors
// would store every copy twice and fight over the global hot key. The lock is a file in the
// data directory that names the owning process, so a crashed owner does not block the next start.
class SingleInstanceLock
{
public:
    explicit SingleInstanceLock(const QString& dataDirectory);

    // True when this process now holds the lock (or already held it).
    bool tryLock();
    bool isLocked() const { return m_lock.isLocked(); }

    QString lockFilePath() const { return m_path; }

    // Text printed on standard error when another copy holds the lock.
    static QString alreadyRunningMessage();

private:
    QString m_path;
    QLockFile m_lock;
};
