#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

// How many clips the running program's history holds, read as a sqlite3 shell beside it reads
// it: read-only, and never while the program has not made the file yet.
inline int storedClipCount(const QString& history)
{
    if (!QFile::exists(history))
        return 0;
    sqlite3* db = nullptr;
    int rows = 0;
    if (sqlite3_open_v2(QFile::encodeName(history).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM clips", -1, &statement, nullptr)
                == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            rows = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}
