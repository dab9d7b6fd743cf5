#pragma once

#include <QString>
#include <QStringList>

#include <sqlite3.h>

// The texts of the clips a running (or ended) program has stored, read the way an outside
// reader does, through a read-only connection that never creates the file; empty while the
// history cannot be read.
inline QStringList storedClipTexts(const QString& databasePath)
{
    QStringList texts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT coalesce(plain_text, '') FROM clips ORDER BY created_at",
                -1, &statement, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                texts << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return texts;
}

// How many clips the history holds.
inline int storedClipCount(const QString& databasePath)
{
    return int(storedClipTexts(databasePath).size());
}
