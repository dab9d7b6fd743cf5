#pragma once

#include <QString>

// A failed statement of the clip database, carrying SQLite's message for the connection at the
// moment of failure. It has no user-facing text: callers log `description()` and show a fixed
// sentence of their own.
class RepositoryError
{
public:
    enum class Kind { prepareFailed, executeFailed };

    RepositoryError() = default;

    // `busy`: the database was locked by another connection past the busy time-out; the same
    // statement may well succeed later.
    static RepositoryError prepareFailed(QString message, bool busy = false)
    {
        return RepositoryError(Kind::prepareFailed, std::move(message), busy);
    }
    static RepositoryError executeFailed(QString message, bool busy = false)
    {
        return RepositoryError(Kind::executeFailed, std::move(message), busy);
    }

    Kind kind() const { return m_kind; }
    // SQLite's own message, e.g. "UNIQUE constraint failed: clips.id".
    const QString& sqliteMessage() const { return m_message; }
    bool isBusy() const { return m_busy; }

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
    RepositoryError(Kind kind, QString message, bool busy)
        : m_kind(kind)
        , m_message(std::move(message))
        , m_busy(busy)
    { }

    Kind m_kind = Kind::executeFailed;
    QString m_message;
    bool m_busy = false;
};
