#pragma once

#include "Data/Database/RepositoryError.h"
#include "Models/ClipItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct sqlite3;

// The clip list statement, run the same way by the repository's connection and by the search's
// read-only one: up to `limit` clips, pinned first, then newest first, each text cut to
// `prefixLength` characters (plainTextIsPrefix tells). A search that is blank after trimming
// lists everything; otherwise it matches the untrimmed text anywhere in the clip's whole text,
// ASCII letters case-insensitively, with "%" and "_" taken literally (ClipTextMatch). Rows that
// cannot be read as clips are left out.
//
// Only the first bytes of a long text are read for its prefix (incremental blob reads), so
// listing a 50 MB clip costs what listing a short one does.
namespace ClipListQuery {

struct Listing
{
    QList<ClipItem> clips;
    // The statement ended early: stopped (the connection's stop test, sqlite3_interrupt), locked
    // or failed. `clips` holds what was read until then.
    bool complete = true;
    // Why the statement ended early, with SQLite's message; absent when it ran to its end.
    std::optional<RepositoryError> error;
};

// Called once while the statement runs, with the clips read so far, as soon as more than
// `rows` clips are listed: the start of the list, ahead of the rest.
struct FirstPage
{
    int rows = 0;
    std::function<void(const QList<ClipItem>&)> deliver;
};

// The connection needs ClipTextMatch installed.
Listing run(sqlite3* db, const QString& search, ClipFilter filter, int limit, int prefixLength,
    const FirstPage* firstPage = nullptr);

// The SQL condition of a filter; nullptr for `all`.
const char* filterCondition(ClipFilter filter);

} // namespace ClipListQuery
