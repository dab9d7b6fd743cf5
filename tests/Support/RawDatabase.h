#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sqlite3.h>

// A second, plain connection to the same file: sets up fixtures, reads what the repository
// wrote, and holds locks to make the repository's statements fail.
class RawDatabase
{
public:
    explicit RawDatabase(const QString& path) { sqlite3_open(path.toUtf8().constData(), &m_db); }
    ~RawDatabase() { sqlite3_close(m_db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    bool exec(const QByteArray& sql)
    {
        char* error = nullptr;
        const int result = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error);
        if (error) {
            ADD_FAILURE() << error;
            sqlite3_free(error);
        }
        return result == SQLITE_OK;
    }

    // Every row as its columns joined with "|", NULL shown as "<null>"; `texts` are bound to
    // the parameters in order (with their byte length).
    QStringList rows(const char* sql, const QStringList& texts = {})
    {
        QStringList result;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db);
            return result;
        }
        for (int i = 0; i < texts.size(); ++i) {
            const QByteArray utf8 = texts.at(i).toUtf8();
            sqlite3_bind_text64(statement, i + 1, utf8.constData(),
                static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                columns << (sqlite3_column_type(statement, i) == SQLITE_NULL
                        ? QStringLiteral("<null>")
                        : QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
            }
            result << columns.join(QLatin1Char('|'));
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};
