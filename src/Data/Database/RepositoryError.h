#pragma once

#include <QString>

#include <optional>

// A failed statement of the clip database, carrying SQLite's message for the connection at the
// moment of failure. It has no user-facing text: callers log `description()` and show a fixed
// sentence of their own.
class RepositoryError
{
public:
    enum class Kind { prepareFailed, executeFailed };

    RepositoryError() = default;

    // `busy`: the database was locked by another connection past the busy time-out; the same
    // statement may well succeed later. `code` is SQLite's extended result code and
    // `systemErrno` the error number of the last system call that failed under it (0 when none
    // did).
    static RepositoryError prepareFailed(
        QString message, bool busy = false, int code = 0, int systemErrno = 0)
    {
        return RepositoryError(Kind::prepareFailed, std::move(message), busy, code, systemErrno);
    }
    static RepositoryError executeFailed(
        QString message, bool busy = false, int code = 0, int systemErrno = 0)
    {
        return RepositoryError(Kind::executeFailed, std::move(message), busy, code, systemErrno);
    }

    Kind kind() const { return m_kind; }
    // SQLite's own message, e.g. "UNIQUE constraint failed: clips.id".
    const QString& sqliteMessage() const { return m_message; }
    bool isBusy() const { return m_busy; }
    // The file refused the write for want of space (SQLITE_FULL, or a write that failed with
    // ENOSPC or EDQUOT): the same statement may well succeed once space is freed.
    bool isFull() const;
    int code() const { return m_code; }
    int systemErrno() const { return m_systemErrno; }

    // Why the file refused, in words a user can act on ("The disk is full (No space left on
    // device)."), for failures the system caused; absent for those of the statement itself (a
    // constraint, a lock), which the caller's own sentence covers.
    std::optional<QString> systemReason() const;

    // For the log: which step failed, then SQLite's message. Never holds clip content, since
    // SQLite's messages never quote bound values.
    QString description() const
    {
        return (m_kind == Kind::prepareFailed ? QStringLiteral("prepare failed: ")
                                              : QStringLiteral("execute failed: "))
            + m_message;
    }

    bool operator==(const RepositoryError&) const = default;

private:
    RepositoryError(Kind kind, QString message, bool busy, int code, int systemErrno)
        : m_kind(kind)
        , m_message(std::move(message))
        , m_busy(busy)
        , m_code(code)
        , m_systemErrno(systemErrno)
    { }

    Kind m_kind = Kind::executeFailed;
    QString m_message;
    bool m_busy = false;
    int m_code = 0;
    int m_systemErrno = 0;
};
