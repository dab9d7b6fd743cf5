#pragma once

#include "Data/Database/ClipRepository.h"

#include <QString>

#include <optional>
#include <sqlite3.h>

// Fills a history file quickly through a second connection inside one transaction, for the
// benchmarks that need thousands of clips; the repository itself commits every insert on its
// own. The schema is the repository's; `insertSql` is one INSERT whose parameters are bound
// before each insert(). Everything is committed when the writer goes.
class BulkClipWriter
{
public:
    BulkClipWriter(const QString& databasePath, const char* insertSql)
    {
        {
            ClipRepository schema(databasePath);
        }
        sqlite3_open(databasePath.toUtf8().constData(), &m_db);
        sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, insertSql, -1, &m_insert, nullptr);
    }
    ~BulkClipWriter()
    {
        sqlite3_finalize(m_insert);
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    BulkClipWriter(const BulkClipWriter&) = delete;
    BulkClipWriter& operator=(const BulkClipWriter&) = delete;

    // A text, or NULL when absent.
    void bind(int index, const std::optional<QString>& text)
    {
        if (text) {
            const QByteArray utf8 = text->toUtf8();
            sqlite3_bind_text(
                m_insert, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(m_insert, index);
        }
    }
    void bind(int index, double value) { sqlite3_bind_double(m_insert, index, value); }

    void insert()
    {
        sqlite3_step(m_insert);
        sqlite3_reset(m_insert);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};
