#include "Data/Database/RepositoryError.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace {

QString systemText(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

// "<what>." or, with the system's own words for it, "<what> (<system text>).".
QString sentence(const QString& what, int systemErrno)
{
    return systemErrno != 0
        ? what + QStringLiteral(" (") + systemText(systemErrno) + QStringLiteral(").")
        : what + QLatin1Char('.');
}

} // namespace

bool RepositoryError::isFull() const
{
    if ((m_code & 0xff) == SQLITE_FULL) {
        return true;
    }
    // The error number is SQLite's own record of the write behind an I/O error.
    return (m_code & 0xff) == SQLITE_IOERR && m_code != SQLITE_IOERR_NOMEM
        && (m_systemErrno == ENOSPC || m_systemErrno == EDQUOT);
}

std::optional<QString> RepositoryError::systemReason() const
{
    // SQLite keeps the error number of a failed system call for its I/O and open errors only;
    // for any other code the number it holds may be left from an earlier failure.
    switch (m_code & 0xff) {
    case SQLITE_FULL:
        // SQLite clears the error number of the write that found no space: ENOSPC is the one
        // way its files come to be full.
        return sentence(QStringLiteral("The disk is full"), ENOSPC);
    case SQLITE_IOERR:
        switch (m_code) {
        case SQLITE_IOERR_READ:
        case SQLITE_IOERR_SHORT_READ:
            return sentence(QStringLiteral("The history file could not be read"), m_systemErrno);
        case SQLITE_IOERR_NOMEM:
            return sentence(QStringLiteral("The system is out of memory"), 0);
        default:
            return sentence(QStringLiteral("The history file could not be written"), m_systemErrno);
        }
    case SQLITE_CANTOPEN:
        return sentence(QStringLiteral("The history file could not be opened"), m_systemErrno);
    case SQLITE_READONLY:
        return sentence(QStringLiteral("The history file is read-only"), 0);
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return sentence(QStringLiteral("The history file may not be written"), 0);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return sentence(QStringLiteral("The history file is damaged"), 0);
    case SQLITE_NOMEM:
        return sentence(QStringLiteral("The system is out of memory"), 0);
    default:
        return std::nullopt;
    }
}
