#pragma once

#include "Data/Database/RepositoryError.h"
#include "Models/ClipItem.h"
#include "Utils/Result.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The clip history in one SQLite file ("clips.sqlite" in the data directory), table `clips`.
// One connection, used by one thread at a time; every operation prepares, binds, steps and
// finalizes its own statement. Opening never reports failure: it is logged, and every later
// statement fails on its own terms.
//
// The file runs in SQLite's WAL journal: readers on other connections (the search thread, the
// GUI thread's list and whole-text reads) never wait for a writer, nor a writer for them. Only
// a write of another program (a backup, a sqlite3 shell) makes a statement wait, for at most the
// connection's busy bound, after which it fails as busy and the caller tries again later.
//
// Removing rows never touches payload files. The maintenance operations say whether their
// DELETE went through, so that callers delete the files of rows that are really gone and
// nothing else: ask for the paths first, delete the rows, and remove the files only when the
// delete returned true.
class ClipRepository
{
public:
    // Listed clips carry at most this many characters of their text (enough for any row or
    // title); fullText() reads the rest.
    static constexpr int kListTextPrefix = 4096;
    // How long a statement waits for another program's lock before it fails as busy: less than
    // a frame, since the first connection serves the GUI thread.
    static constexpr int kBusyTimeoutMs = 10;
    // The same for the history's writer (openSibling()), which runs off the GUI thread and may
    // wait out a short lock instead of failing into a retry.
    static constexpr int kWriterBusyTimeoutMs = 250;
    // What the -wal file is cut back to once its content is in the database: without a bound
    // it would keep the size of the largest clip ever written.
    static constexpr qint64 kJournalSizeLimitBytes = qint64(4) << 20;

    // Opens (creating owner-only when missing) the database at `databasePath` and brings its
    // schema up to date. A file there that is not an SQLite database is moved aside
    // (setAsideName()) and a new history started in its place; nothing is ever deleted.
    explicit ClipRepository(const QString& databasePath);
    ~ClipRepository();

    // Another connection to the same file, which this repository has already opened and brought
    // up to date (nothing is set aside or migrated again), waiting up to `busyTimeoutMs` for
    // another program's lock. For a thread that writes while this one reads.
    std::unique_ptr<ClipRepository> openSibling(int busyTimeoutMs = kWriterBusyTimeoutMs) const;

    ClipRepository(const ClipRepository&) = delete;
    ClipRepository& operator=(const ClipRepository&) = delete;

    QString databasePath() const { return m_databasePath; }

    // False when the file could not be opened at all (openError() says why).
    bool isOpen() const { return m_openError.isEmpty(); }
    const QString& openError() const { return m_openError; }
    // The file name an unreadable history was kept under, when opening moved one aside.
    const std::optional<QString>& setAsideName() const { return m_setAsideName; }

    // Adds one row; an id already stored fails with executeFailed.
    Result<void, RepositoryError> insert(const ClipItem& item);

    // Up to `limit` clips, pinned first, then newest first, each text cut to kListTextPrefix
    // characters, as ClipListQuery lists them (search included). A read that fails or ends
    // early is a failure, never a shorter list. ClipSearcher runs the same query off the GUI
    // thread.
    Result<QList<ClipItem>, RepositoryError> fetch(
        const QString& search, ClipFilter filter, int limit) const;
    // The content hash of the newest clip (pinned first, as listed); absent for an empty
    // history, and also when the read fails.
    std::optional<QString> newestContentHash() const;

    // Replaces the text and hash of a text clip; other kinds and unknown ids change nothing
    // and are not an error.
    Result<void, RepositoryError> updatePlainText(
        const QString& id, const QString& text, const QString& contentHash);

    // The whole stored text of a clip; absent for an unknown id or a clip without text.
    std::optional<QString> fullText(const QString& id) const;

    // Every payload path a row refers to; absent when the query did not run to its end (so
    // that no caller takes a failure for an empty history).
    std::optional<QStringList> allPayloadPaths() const;

    // Gives back the pages the connection caches. The start reads thousands of rows once, and
    // the cache would hold on to them for the life of the program.
    void releaseCachedPages();

    // Gives back the space a large delete took: the write-ahead log is copied into the database
    // and cut to nothing (waiting up to the busy bound for readers to move on), and a file that
    // already frees its pages incrementally hands the freed ones back to the file system. The
    // file's format is never changed. True when the log was emptied.
    bool reclaimSpace();

    // Whether a clip of that kind is stored under the id; false also when the query fails.
    bool contains(const QString& id, ClipType type) const;

    // Rows the last completed INSERT, UPDATE or DELETE of this connection changed.
    int changes() const;

    // SQLite's count of changes committed to the file by other connections (another program,
    // or this program's writer), as this connection sees it: it moves whenever the history may
    // differ from what this connection last read. Costs one page read; absent on failure.
    std::optional<qint64> dataVersion() const;

    // Deletes every row. True when the DELETE completed.
    bool clear();

    // Payload paths of the rows `deleteMatching(filter)` would delete; empty on failure.
    QStringList payloadPaths(ClipFilter filter) const;
    // Deletes every row the filter selects, pinned ones included. True when it completed.
    bool deleteMatching(ClipFilter filter);

    // Payload paths of the rows `prune(maxCount)` would delete; empty on failure.
    QStringList payloadPathsBeyondLimit(int maxCount) const;
    // Keeps the newest `maxCount` unpinned rows and every pinned row. A limit below 1 deletes
    // nothing and returns false: it never empties the history. True when the DELETE completed.
    bool prune(int maxCount);

private:
    void open();
    struct SiblingTag
    {
    };
    ClipRepository(const QString& databasePath, int busyTimeoutMs, SiblingTag);
    // `first`: no connection of this process is open on the file yet, so it may still be made,
    // checked and its leftovers set aside; a sibling's open must touch nothing outside SQLite.
    bool openConnection(bool first);
    bool startsLikeADatabase() const;
    void setAsideLeftoverLog();
    bool isReadableDatabase() const;
    void setUpJournal(bool convert);
    void migrate();
    // Prepares, binds, steps once and finalizes; anything but SQLITE_DONE is an error.
    Result<void, RepositoryError> execute(
        const char* sql, const std::function<void(sqlite3_stmt*)>& binder = {}) const;
    QStringList collectPaths(
        const char* sql, const std::function<void(sqlite3_stmt*)>& binder = {}) const;
    QString lastMessage() const;
    static int waitWhileBusy(void* repository, int attempt);

    QString m_databasePath;
    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = kBusyTimeoutMs;
    // Since the statement first found the file busy; a monotonic clock, so a change of the
    // system time neither cuts the wait short nor stretches it.
    QElapsedTimer m_busyClock;
    QString m_openError;
    std::optional<QString> m_setAsideName;
};
