#pragma once

#include <QLockFile>
#include <QString>

// Keeps a second copy of the program from running on the same data directory: two monitors
// would store every copy twice and fight over the global hot key. The lock is a file in the
// data directory that names the owning process, so a crashed owner does not block the next start.
// The file is owner-only (0600) from its creation on, like every file of the history.
class SingleInstanceLock
{
public:
    enum class Outcome {
        acquired, // this process holds the lock (or already held it)
        heldByAnotherCopy, // a running copy holds it
        failed, // the lock file cannot be created or locked at all; see failureMessage()
    };

    explicit SingleInstanceLock(const QString& dataDirectory);

    Outcome acquire();
    // True when this process now holds the lock (or already held it).
    bool tryLock() { return acquire() == Outcome::acquired; }
    bool isLocked() const { return m_lock.isLocked(); }

    // The lock file's name inside the data directory.
    static QString fileName();
    // After a failed acquire: the lock file's path and the system's reason, in one sentence.
    QString failureMessage() const { return m_failure; }

    // Text printed on standard error when another copy holds the lock.
    static QString alreadyRunningMessage();

private:
    QString m_path;
    QLockFile m_lock;
    QString m_failure;
};
