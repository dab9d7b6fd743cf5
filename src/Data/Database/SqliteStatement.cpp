/*
 * Prepares one SQLite statement with sqlite3_prepare_v2 and finalizes it on destruction. It also
 * converts QString to and from UTF-8 when binding parameters and reading columns.
 */
#include "Data/Database/SqliteStatement.h"

#include <QByteArray>

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql)
    : m_result(SQLITE_MISUSE)
{
    if (db) {
        // The -1 length makes SQLite read `sql` up to its terminating zero.
        m_result = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
    }
}

SqliteStatement::~SqliteStatement()
{
    // sqlite3_finalize does nothing on a null statement, so a failed or skipped prepare needs no
    // check here.
    sqlite3_finalize(m_statement);
}

bool SqliteStatement::prepared() const
{
    // Both checks are needed because SQLite reports OK with a null statement for SQL holding only
    // whitespace or comments.
    return m_result == SQLITE_OK && m_statement;
}

void SqliteStatement::bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since `utf8` is destroyed when this returns.
    sqlite3_bind_text64(statement, index, utf8.constData(),
        static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::bindOptionalText(
    sqlite3_stmt* statement, int index, const std::optional<QString>& text)
{
    if (text) {
        bindText(statement, index, *text);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

std::optional<QString> SqliteStatement::columnText(sqlite3_stmt* statement, int column)
{
    // The column type is checked first, so a NULL column comes back absent rather than as an empty
    // string.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // The length is read after sqlite3_column_text, so it counts the UTF-8 bytes of that text.
    const int length = sqlite3_column_bytes(statement, column);
    return bytes ? QString::fromUtf8(bytes, length) : QString();
}
