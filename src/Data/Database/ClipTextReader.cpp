/*
 * Reads one clip's stored text in two steps on two worker threads. The reading thread finds the
 * row and copies its blob in 1 MiB chunks, then posts the bytes to the decoding thread. That
 * thread turns them into a QString and queues the result back to this object's thread. Each step
 * asks the reading thread's LatestRequestThread whether its ticket is superseded, so a newer read
 * or cancel() ends the work at the next check and no result is emitted.
 */
#include "Data/Database/ClipTextReader.h"

#include "Data/Database/SqliteStatement.h"
#include "Platform/ThreadPriority.h"
#include "Utils/AppLog.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <chrono>
#include <sqlite3.h>

namespace {

// A chunk is read in a few milliseconds; between two a newer request is noticed.
constexpr int kChunkBytes = 1 << 20;
constexpr auto kPause = std::chrono::milliseconds(1);

// Another program holds the file against readers too (its exclusive locking mode, a recovery):
// wait for it, unless the read is no longer wanted.
int waitWhileLocked(void* shouldStop, int)
{
    // Returning 0 makes SQLite give up with SQLITE_BUSY; returning 1 makes it call again after the
    // pause.
    if ((*static_cast<const std::function<bool()>*>(shouldStop))()) {
        return 0;
    }
    std::this_thread::sleep_for(kPause);
    return 1;
}

// Ends the explicit read transaction however the read leaves.
class ReadTransaction
{
public:
    // The plain BEGIN takes its snapshot at the first read, which both statements of readOnce then
    // share; if BEGIN fails, nothing is committed later.
    explicit ReadTransaction(sqlite3* db)
        : m_db(db)
        , m_open(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
    { }
    ~ReadTransaction()
    {
        if (m_open) {
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    bool open() const { return m_open; }

private:
    sqlite3* m_db;
    bool m_open;
};

} // namespace

ClipTextReader::ClipTextReader(
    QString databasePath, std::chrono::milliseconds idleTime, QObject* parent)
    : QObject(parent)
    , m_databasePath(std::move(databasePath))
    , m_shouldStop([this] { return !m_reader.servingWanted(); })
    // Decoding megabytes takes the processor for a while; this thread gives way to the GUI
    // thread meanwhile.
    , m_decoder(idleTime, { .started = [] { ThreadPriority::yieldToInteractiveThreads(); } })
    , m_reader(idleTime, { .ending = [this] {
        // Runs on the reading thread as it ends, so the connection is closed by the thread that
        // used it.
        sqlite3_close(m_db);
        m_db = nullptr;
    } })
{ }

ClipTextReader::~ClipTextReader()
{
    // Before this object is only half there: a result delivered meanwhile would be posted to it.
    m_reader.stop();
    // Stopped after the reader, which may still post bytes to it until the reader has ended.
    m_decoder.stop();
}

quint64 ClipTextReader::read(const QString& clipID)
{
    return m_reader.post([this, clipID](quint64 ticket) { serve(Request { ticket, clipID }); });
}

void ClipTextReader::cancel()
{
    m_reader.cancel();
}

sqlite3* ClipTextReader::connection()
{
    if (m_db) {
        return m_db;
    }
    const int result = sqlite3_open_v2(
        m_databasePath.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    if (result != SQLITE_OK) {
        qCWarning(AppLog::database(), "Text reader connection unavailable: %s",
            m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(result));
        sqlite3_close(m_db);
        m_db = nullptr;
        return nullptr;
    }
    // A wait on a locked file ends as soon as a newer read or cancel() arrives.
    sqlite3_busy_handler(m_db, waitWhileLocked, &m_shouldStop);
    return m_db;
}

void ClipTextReader::serve(const Request& request)
{
    sqlite3* const db = connection();
    std::optional<QByteArray> bytes;
    if (db) {
        QByteArray read;
        const Outcome outcome = readOnce(db, request, read);
        // A dropped read delivers nothing; an absent one still delivers an empty result below, so
        // the caller learns that there is no text.
        if (outcome == Outcome::dropped) {
            return;
        }
        if (outcome == Outcome::read) {
            bytes = std::move(read);
        }
        sqlite3_db_release_memory(db);
    }
    if (m_reader.superseded(request.ticket)) {
        return;
    }
    if (!bytes) {
        deliver(request, std::nullopt);
        return;
    }
    // The lambda is mutable so that decode() can free the captured bytes once they are converted.
    m_decoder.post(
        [this, request, bytes = std::move(*bytes)](quint64) mutable { decode(request, bytes); });
}

void ClipTextReader::decode(const Request& request, QByteArray& bytes)
{
    if (m_reader.superseded(request.ticket)) {
        return;
    }
    QString text = QString::fromUtf8(bytes);
    // Freeing the UTF-8 bytes before queuing the result keeps both copies of a large text alive
    // only during the conversion.
    bytes = QByteArray();
    if (!m_reader.superseded(request.ticket)) {
        deliver(request, std::move(text));
    }
}

void ClipTextReader::deliver(const Request& request, std::optional<QString> text)
{
    QMetaObject::invokeMethod(
        this,
        [this, ticket = request.ticket, id = request.clipID, text = std::move(text)] {
            // Checked again on this object's thread, since a read posted after the decoding
            // finished supersedes this one too.
            if (!m_reader.superseded(ticket)) {
                Q_EMIT finished(ticket, id, text);
            }
        },
        Qt::QueuedConnection);
}

ClipTextReader::Outcome ClipTextReader::readOnce(
    sqlite3* db, const Request& request, QByteArray& bytes)
{
    bytes.clear();
    // One transaction for the look-up and the read, so the row read is the row found.
    const ReadTransaction transaction(db);
    if (!transaction.open()) {
        return Outcome::absent;
    }
    sqlite3_int64 rowid = 0;
    {
        SqliteStatement statement(
            db, "SELECT rowid FROM clips WHERE id = ? AND plain_text IS NOT NULL");
        if (!statement.prepared()) {
            return m_reader.superseded(request.ticket) ? Outcome::dropped : Outcome::absent;
        }
        SqliteStatement::bindText(statement.get(), 1, request.clipID);
        const int stepped = sqlite3_step(statement.get());
        // Anything but a row, a busy or interrupted step included, counts as dropped when the read
        // is no longer wanted, and as absent otherwise.
        if (stepped != SQLITE_ROW) {
            if (!m_reader.servingWanted()) {
                return Outcome::dropped;
            }
            return Outcome::absent;
        }
        rowid = sqlite3_column_int64(statement.get(), 0);
    }
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db, "main", "clips", "plain_text", rowid, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return Outcome::absent;
    }
    const auto closeBlob = qScopeGuard([blob] { sqlite3_blob_close(blob); });
    const int size = sqlite3_blob_bytes(blob);
    bytes.resize(size);
    // Asks before every chunk whether to go on: a 2.5 MiB text is read as 1 MiB, 1 MiB and 0.5
    // MiB, with three checks.
    for (int offset = 0; offset < size; offset += kChunkBytes) {
        if (!m_reader.servingWanted()) {
            return Outcome::dropped;
        }
        const int length = std::min(kChunkBytes, size - offset);
        if (sqlite3_blob_read(blob, bytes.data() + offset, length, offset) != SQLITE_OK) {
            return Outcome::absent;
        }
    }
    return Outcome::read;
}
