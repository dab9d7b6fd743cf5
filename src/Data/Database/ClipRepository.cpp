#include "Data/Database/ClipRepository.h"

#include "Data/Database/ClipListQuery.h"
#include "Data/Database/ClipTextMatch.h"
#include "Data/Database/SqliteStatement.h"
#include "Utils/AppLog.h"
#include "Utils/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Schema statements, run in order on every open. Each one's failure is ignored: the two column
// additions fail on any database that already has the columns (every new one included), and
// the two updates bring rows of older versions up to date and change nothing once done. The
// listing index lets the pinned-first, newest-first list walk the rows in order and stop at its
// limit instead of sorting every stored text. It holds every listed column but the text: those
// stored after the text in a row can only be reached by walking the text's overflow pages, all
// 50 MB of them for a long capture, so the list reads them from the index and only the text's
// start from the row (ClipListQuery). It replaces the narrower index of older versions, which
// the planner would otherwise prefer.
constexpr const char* schemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS clips (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    created_at REAL NOT NULL,\n"
    "    type TEXT NOT NULL,\n"
    "    plain_text TEXT,\n"
    "    payload_path TEXT,\n"
    "    source_app TEXT,\n"
    "    is_pinned INTEGER DEFAULT 0,\n"
    "    content_hash TEXT,\n"
    "    origin TEXT NOT NULL DEFAULT 'original',\n"
    "    derived_from_clip_id TEXT\n"
    ")",
    "CREATE INDEX IF NOT EXISTS idx_clips_created_at ON clips(created_at)",
    "CREATE INDEX IF NOT EXISTS idx_clips_type ON clips(type)",
    "CREATE INDEX IF NOT EXISTS idx_clips_plain_text ON clips(plain_text)",
    "CREATE INDEX IF NOT EXISTS idx_clips_listing_columns ON clips(is_pinned, created_at, id, "
    "type, payload_path, source_app, content_hash, origin, derived_from_clip_id)",
    "DROP INDEX IF EXISTS idx_clips_listing",
    "ALTER TABLE clips ADD COLUMN origin TEXT NOT NULL DEFAULT 'original'",
    "ALTER TABLE clips ADD COLUMN derived_from_clip_id TEXT",
    "UPDATE clips SET type = 'media' WHERE type = 'image'",
    "UPDATE clips\n"
    "SET type = 'media'\n"
    "WHERE type = 'document' AND plain_text IS NOT NULL AND (\n"
    "    lower(plain_text) GLOB '*.jpg' OR\n"
    "    lower(plain_text) GLOB '*.jpeg' OR\n"
    "    lower(plain_text) GLOB '*.png' OR\n"
    "    lower(plain_text) GLOB '*.gif' OR\n"
    "    lower(plain_text) GLOB '*.heic' OR\n"
    "    lower(plain_text) GLOB '*.webp' OR\n"
    "    lower(plain_text) GLOB '*.tiff' OR\n"
    "    lower(plain_text) GLOB '*.mp4' OR\n"
    "    lower(plain_text) GLOB '*.mov' OR\n"
    "    lower(plain_text) GLOB '*.m4v' OR\n"
    "    lower(plain_text) GLOB '*.webm' OR\n"
    "    lower(plain_text) GLOB '*.avi' OR\n"
    "    lower(plain_text) GLOB '*.mkv'\n"
    ")",
};

constexpr const char* insertStatement
    = "INSERT INTO clips (id, created_at, type, plain_text, payload_path, source_app, is_pinned, "
      "content_hash, origin, derived_from_clip_id)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr const char* updateTextStatement = "UPDATE clips\n"
                                            "SET plain_text = ?, content_hash = ?\n"
                                            "WHERE id = ? AND type = 'text'";

constexpr const char* pathsBeyondLimitStatement = "SELECT payload_path FROM clips\n"
                                                  "WHERE payload_path IS NOT NULL AND id IN (\n"
                                                  "    SELECT id FROM clips\n"
                                                  "    WHERE is_pinned = 0\n"
                                                  "    ORDER BY created_at DESC\n"
                                                  "    LIMIT -1 OFFSET ?\n"
                                                  ")";

constexpr const char* pruneStatement = "DELETE FROM clips\n"
                                       "WHERE id IN (\n"
                                       "    SELECT id FROM clips\n"
                                       "    WHERE is_pinned = 0\n"
                                       "    ORDER BY created_at DESC\n"
                                       "    LIMIT -1 OFFSET ?\n"
                                       ")";

} // namespace

ClipRepository::ClipRepository(const QString& databasePath)
    : m_databasePath(databasePath)
{
    open();
    migrate();
}

ClipRepository::ClipRepository(const QString& databasePath, int busyTimeoutMs, SiblingTag)
    : m_databasePath(databasePath)
    , m_busyTimeoutMs(busyTimeoutMs)
{
    if (openConnection(false)) {
        setUpJournal(false);
    }
}

std::unique_ptr<ClipRepository> ClipRepository::openSibling(int busyTimeoutMs) const
{
    return std::unique_ptr<ClipRepository>(
        new ClipRepository(m_databasePath, busyTimeoutMs, SiblingTag {}));
}

ClipRepository::~ClipRepository()
{
    sqlite3_close(m_db);
}

void ClipRepository::open()
{
    // A file that does not even start like a database is set aside before SQLite touches it;
    // one that does but is damaged shows when its schema is read.
    if (!openConnection(true) || !isReadableDatabase()) {
        if (!m_openError.isEmpty()) {
            return;
        }
        sqlite3_close(m_db);
        m_db = nullptr;
        m_setAsideName = AppPaths::moveAside(m_databasePath);
        if (!m_setAsideName) {
            m_openError = QStringLiteral("could not move the unreadable file aside");
            qCCritical(
                AppLog::database(), "Unable to open database: %s", qUtf8Printable(m_databasePath));
            return;
        }
        // A journal belongs to the old file, and goes with it: what it holds may be what
        // recovers that file.
        // A rename never opens the file, so it cannot drop a lock (no connection is open here
        // anyway), and unlike a copy it keeps the bytes as they are.
        for (const char* suffix : { "-journal", "-wal" }) {
            const QString journal = m_databasePath + QLatin1String(suffix);
            if (QFileInfo::exists(journal)) {
                ::rename(QFile::encodeName(journal).constData(),
                    QFile::encodeName(*m_setAsideName + QLatin1String(suffix)).constData());
            }
        }
        QFile::remove(m_databasePath + QStringLiteral("-shm"));
        qCCritical(AppLog::database(), "Unreadable database moved aside: %s",
            qUtf8Printable(*m_setAsideName));
        if (!openConnection(true)) {
            return;
        }
    }
    setUpJournal(true);
}

void ClipRepository::setUpJournal(bool convert)
{
    // The journal mode is kept in the file; a file of an older version (rollback journal) is
    // converted on its first open here. Another program holding the file just then leaves it
    // in its old mode for this run, which works, only with readers and writers waiting for
    // each other.
    if (convert) {
        SqliteStatement statement(m_db, "PRAGMA journal_mode = WAL");
        const bool converted = statement.prepared() && sqlite3_step(statement.get()) == SQLITE_ROW
            && SqliteStatement::columnText(statement.get(), 0) == QStringLiteral("wal");
        if (!converted) {
            qCWarning(AppLog::database(), "History kept in its old journal mode: %s",
                qUtf8Printable(lastMessage()));
        }
    }
    // Under WAL a commit survives a crash of the program either way; NORMAL only lets the last
    // commits go on a power cut, and spares an fsync per write.
    sqlite3_exec(m_db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    const QByteArray limit
        = "PRAGMA journal_size_limit = " + QByteArray::number(kJournalSizeLimitBytes);
    sqlite3_exec(m_db, limit.constData(), nullptr, nullptr, nullptr);
}

bool ClipRepository::openConnection(bool first)
{
    const QByteArray localPath = QFile::encodeName(m_databasePath);
    if (first) {
        setAsideLeftoverLog();
        // The history can hold passwords: a new database file is created owner-only before
        // SQLite opens it (SQLite gives its journal the same mode). An existing file is left as
        // it is. Only the first connection may do this: once one is open, closing any
        // descriptor of the file would drop every lock SQLite holds on it in this process.
        // The history may be kept behind a link: the file is made where the link leads, since
        // SQLite makes its logs beside that file, with that file's mode.
        QString target = m_databasePath;
        for (int hops = 0; hops < 40 && QFileInfo(target).isSymLink(); ++hops)
            target = QFileInfo(target).symLinkTarget();
        const int fd = ::open(QFile::encodeName(target).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
    }

    const int result = sqlite3_open_v2(m_databasePath.toUtf8().constData(), &m_db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        const int systemErrno = m_db ? sqlite3_system_errno(m_db) : 0;
        // Refusals to open (read permission missing) are reported with the system's reason,
        // not "repaired".
        m_openError = systemErrno != 0 ? QString::fromLocal8Bit(std::strerror(systemErrno))
            : m_db                     ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                       : QString::fromUtf8(sqlite3_errstr(result));
        qCCritical(
            AppLog::database(), "Unable to open database: %s", qUtf8Printable(m_databasePath));
        return false;
    }
    // Another program holding the file (a backup, a sqlite3 shell) delays a statement a
    // little, then it fails as busy and the caller tries again later.
    sqlite3_busy_handler(m_db, &ClipRepository::waitWhileBusy, this);
    ClipTextMatch::install(m_db);
    return !first || startsLikeADatabase();
}

bool ClipRepository::startsLikeADatabase() const
{
    // Read through SQLite's own descriptor of the file: a descriptor of our own, once closed,
    // would take SQLite's locks with it.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods) {
        return true;
    }
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size == 0) {
        return true;
    }
    char header[16] = {};
    const int read = file->pMethods->xRead(file, header, sizeof header, 0);
    return (read == SQLITE_OK || read == SQLITE_IOERR_SHORT_READ)
        && QByteArray(header, sizeof header) == QByteArray("SQLite format 3\0", 16);
}

void ClipRepository::setAsideLeftoverLog()
{
    // SQLite deletes a write-ahead log it finds beside an empty or missing database; but that
    // log may be all that is left of the history.
    const QString log = m_databasePath + QStringLiteral("-wal");
    const QFileInfo database(m_databasePath);
    const QFileInfo leftover(log);
    if ((database.exists() && database.size() > 0) || !leftover.isFile() || leftover.size() == 0) {
        return;
    }
    if (const std::optional<QString> aside = AppPaths::moveAside(log)) {
        m_setAsideName = aside;
        qCCritical(AppLog::database(), "Write-ahead log without its database moved aside: %s",
            qUtf8Printable(*aside));
    }
}

bool ClipRepository::isReadableDatabase() const
{
    sqlite3_stmt* statement = nullptr;
    int result
        = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr);
    if (result == SQLITE_OK) {
        result = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    const int primary = result & 0xff;
    // Only damage counts; a lock held elsewhere or a read-only file is not the file's fault.
    return primary != SQLITE_NOTADB && primary != SQLITE_CORRUPT;
}

void ClipRepository::migrate()
{
    for (const char* sql : schemaStatements) {
        SqliteStatement statement(m_db, sql);
        if (statement.prepared()) {
            sqlite3_step(statement.get());
        }
    }
}

namespace {

bool isBusyCode(sqlite3* db)
{
    const int primary = db ? sqlite3_errcode(db) & 0xff : SQLITE_NOMEM;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

int errorCode(sqlite3* db)
{
    return db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
}

int systemErrno(sqlite3* db)
{
    return db ? sqlite3_system_errno(db) : 0;
}

} // namespace

int ClipRepository::waitWhileBusy(void* repository, int attempt)
{
    auto* self = static_cast<ClipRepository*>(repository);
    if (attempt == 0) {
        self->m_busyClock.start();
    }
    if (self->m_busyClock.elapsed() >= self->m_busyTimeoutMs) {
        return 0;
    }
    QThread::msleep(1);
    return 1;
}

QString ClipRepository::lastMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
}

Result<void, RepositoryError> ClipRepository::execute(
    const char* sql, const std::function<void(sqlite3_stmt*)>& binder) const
{
    SqliteStatement statement(m_db, sql);
    if (!statement.prepared()) {
        return Result<void, RepositoryError>::failure(RepositoryError::prepareFailed(
            lastMessage(), isBusyCode(m_db), errorCode(m_db), systemErrno(m_db)));
    }
    if (binder) {
        binder(statement.get());
    }
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        return Result<void, RepositoryError>::failure(RepositoryError::executeFailed(
            lastMessage(), isBusyCode(m_db), errorCode(m_db), systemErrno(m_db)));
    }
    return Result<void, RepositoryError>::success();
}

QStringList ClipRepository::collectPaths(
    const char* sql, const std::function<void(sqlite3_stmt*)>& binder) const
{
    QStringList paths;
    SqliteStatement statement(m_db, sql);
    if (!statement.prepared()) {
        return paths;
    }
    if (binder) {
        binder(statement.get());
    }
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        if (auto path = SqliteStatement::columnText(statement.get(), 0)) {
            paths.append(*path);
        }
    }
    return paths;
}

Result<void, RepositoryError> ClipRepository::insert(const ClipItem& item)
{
    return execute(insertStatement, [&item](sqlite3_stmt* statement) {
        SqliteStatement::bindText(statement, 1, item.id);
        sqlite3_bind_double(statement, 2, item.createdAt);
        SqliteStatement::bindText(statement, 3, rawValue(item.type));
        SqliteStatement::bindOptionalText(statement, 4, item.plainText);
        SqliteStatement::bindOptionalText(statement, 5, item.payloadPath);
        SqliteStatement::bindOptionalText(statement, 6, item.sourceApp);
        sqlite3_bind_int(statement, 7, item.isPinned ? 1 : 0);
        SqliteStatement::bindText(statement, 8, item.contentHash);
        SqliteStatement::bindText(statement, 9, rawValue(item.origin));
        SqliteStatement::bindOptionalText(statement, 10, item.derivedFromClipID);
    });
}

Result<QList<ClipItem>, RepositoryError> ClipRepository::fetch(
    const QString& search, ClipFilter filter, int limit) const
{
    ClipListQuery::Listing listing
        = ClipListQuery::run(m_db, search, filter, limit, kListTextPrefix);
    if (listing.error) {
        return Result<QList<ClipItem>, RepositoryError>::failure(*listing.error);
    }
    return std::move(listing.clips);
}

std::optional<QString> ClipRepository::newestContentHash() const
{
    const auto newest = fetch(QString(), ClipFilter::all, 1);
    if (!newest || newest.value().isEmpty()) {
        return std::nullopt;
    }
    return newest.value().first().contentHash;
}

int ClipRepository::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

std::optional<qint64> ClipRepository::dataVersion() const
{
    const SqliteStatement statement(m_db, "PRAGMA data_version");
    if (!statement.prepared() || sqlite3_step(statement.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return sqlite3_column_int64(statement.get(), 0);
}

Result<void, RepositoryError> ClipRepository::updatePlainText(
    const QString& id, const QString& text, const QString& contentHash)
{
    return execute(updateTextStatement, [&](sqlite3_stmt* statement) {
        SqliteStatement::bindText(statement, 1, text);
        SqliteStatement::bindText(statement, 2, contentHash);
        SqliteStatement::bindText(statement, 3, id);
    });
}

std::optional<QString> ClipRepository::fullText(const QString& id) const
{
    SqliteStatement statement(m_db, "SELECT plain_text FROM clips WHERE id = ?");
    if (!statement.prepared()) {
        return std::nullopt;
    }
    SqliteStatement::bindText(statement.get(), 1, id);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return SqliteStatement::columnText(statement.get(), 0);
}

void ClipRepository::releaseCachedPages()
{
    if (m_db) {
        sqlite3_db_release_memory(m_db);
    }
}

std::optional<QStringList> ClipRepository::allPayloadPaths() const
{
    SqliteStatement statement(
        m_db, "SELECT payload_path FROM clips WHERE payload_path IS NOT NULL");
    if (!statement.prepared()) {
        return std::nullopt;
    }
    QStringList paths;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (auto path = SqliteStatement::columnText(statement.get(), 0)) {
            paths.append(*path);
        }
    }
    if (result != SQLITE_DONE) {
        return std::nullopt;
    }
    return paths;
}

bool ClipRepository::reclaimSpace()
{
    if (!m_db) {
        return false;
    }
    const auto pragmaInt = [this](const char* sql) -> std::optional<int> {
        SqliteStatement statement(m_db, sql);
        if (!statement.prepared() || sqlite3_step(statement.get()) != SQLITE_ROW) {
            return std::nullopt;
        }
        return sqlite3_column_int(statement.get(), 0);
    };
    // Incremental (2) is the one mode in which freed pages stay until asked for; a file without
    // auto-vacuum keeps them for later rows, and switching it over would rewrite the file.
    if (pragmaInt("PRAGMA auto_vacuum") == 2) {
        sqlite3_exec(m_db, "PRAGMA incremental_vacuum", nullptr, nullptr, nullptr);
    }
    // The first column is 1 when a reader or a writer kept the checkpoint from finishing.
    SqliteStatement checkpoint(m_db, "PRAGMA wal_checkpoint(TRUNCATE)");
    return checkpoint.prepared() && sqlite3_step(checkpoint.get()) == SQLITE_ROW
        && sqlite3_column_int(checkpoint.get(), 0) == 0;
}

bool ClipRepository::contains(const QString& id, ClipType type) const
{
    SqliteStatement statement(m_db, "SELECT 1 FROM clips WHERE id = ? AND type = ? LIMIT 1");
    if (!statement.prepared())
        return false;
    SqliteStatement::bindText(statement.get(), 1, id);
    SqliteStatement::bindText(statement.get(), 2, rawValue(type));
    return sqlite3_step(statement.get()) == SQLITE_ROW;
}

bool ClipRepository::clear()
{
    return execute("DELETE FROM clips").ok();
}

QStringList ClipRepository::payloadPaths(ClipFilter filter) const
{
    const char* condition = ClipListQuery::filterCondition(filter);
    const QByteArray sql = condition
        ? QByteArray("SELECT payload_path FROM clips WHERE ") + condition
            + " AND payload_path IS NOT NULL"
        : QByteArray("SELECT payload_path FROM clips WHERE payload_path IS NOT NULL");
    return collectPaths(sql.constData());
}

bool ClipRepository::deleteMatching(ClipFilter filter)
{
    const char* condition = ClipListQuery::filterCondition(filter);
    const QByteArray sql = condition ? QByteArray("DELETE FROM clips WHERE ") + condition
                                     : QByteArray("DELETE FROM clips ");
    return execute(sql.constData()).ok();
}

QStringList ClipRepository::payloadPathsBeyondLimit(int maxCount) const
{
    if (maxCount < 1) {
        return {};
    }
    return collectPaths(pathsBeyondLimitStatement,
        [maxCount](sqlite3_stmt* statement) { sqlite3_bind_int(statement, 1, maxCount); });
}

bool ClipRepository::prune(int maxCount)
{
    // OFFSET 0 (or negative, which SQLite reads as 0) would select every unpinned row.
    if (maxCount < 1) {
        return false;
    }
    return execute(pruneStatement, [maxCount](sqlite3_stmt* statement) {
        sqlite3_bind_int(statement, 1, maxCount);
    }).ok();
}
