#pragma once

#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// Owns one prepared statement of the clip database; a connection that never opened fails to
// prepare like any other error instead of handing SQLite a null handle. The static helpers bind
// and read texts the one way the database stores them: UTF-8 with its explicit byte length, so a
// text holding U+0000 is kept whole.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool prepared() const;
    sqlite3_stmt* get() const { return m_statement; }

    static void bindText(sqlite3_stmt* statement, int index, const QString& text);
    static void bindOptionalText(
        sqlite3_stmt* statement, int index, const std::optional<QString>& text);
    // Absent for NULL.
    static std::optional<QString> columnText(sqlite3_stmt* statement, int column);

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_result;
};
