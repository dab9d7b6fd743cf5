#include "Data/Database/ClipSearcher.h"

#include "Data/Database/ClipListQuery.h"
#include "Data/Database/ClipTextMatch.h"
#include "Utils/AppLog.h"

#include <QMetaObject>

#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace {

// How often, in SQLite's virtual machine steps, a running query asks whether to stop.
constexpr int kProgressSteps = 1000;
// Reading the file through a mapping instead of one read call a page makes a scan of long
// texts several times faster; the mapped pages are the file's own cached pages, which the
// system may drop at any time.
constexpr sqlite3_int64 kMappedBytes = sqlite3_int64(256) << 20;
constexpr auto kPause = std::chrono::milliseconds(1);

int stopWhenAsked(void* shouldStop)
{
    return (*static_cast<const std::function<bool()>*>(shouldStop))() ? 1 : 0;
}

// Another program holds the file in a way that keeps even readers out (its exclusive locking
// mode, a recovery): wait for it, unless the query is no longer wanted.
int waitWhileLocked(void* shouldStop, int)
{
    if ((*static_cast<const std::function<bool()>*>(shouldStop))()) {
        return 0;
    }
    std::this_thread::sleep_for(kPause);
    return 1;
}

} // namespace

ClipSearcher::ClipSearcher(
    QString databasePath, int prefixLength, std::chrono::milliseconds idleTime, QObject* parent)
    : QObject(parent)
    , m_databasePath(std::move(databasePath))
    , m_prefixLength(prefixLength)
    , m_shouldStop([this] { return !m_worker.servingWanted(); })
    , m_worker(idleTime, { .started = {}, .ending = [this] { closeConnections(); } })
{ }

ClipSearcher::~ClipSearcher()
{
    // Before this object is only half there: a result delivered meanwhile would be posted to it.
    m_worker.stop();
}

quint64 ClipSearcher::search(const QString& text, ClipFilter filter, int limit, int firstPage)
{
    if (!text.trimmed().isEmpty()) {
        m_worker.dropChore();
    }
    return m_worker.post([this, request = Request { text, filter, limit, firstPage }](
                             quint64 ticket) { serve(ticket, request); });
}

void ClipSearcher::cancel()
{
    m_worker.cancel();
}

void ClipSearcher::endSearching()
{
    m_worker.tidy([this] {
        sqlite3_close(m_searchDb);
        m_searchDb = nullptr;
        // No trim of the heap here: it holds the lock of every arena while it walks it, the
        // GUI thread's too, and would stall the list being published for the empty field by a
        // tenth of a second to give back a few megabytes.
    });
}

void ClipSearcher::closeConnections()
{
    sqlite3_close(m_searchDb);
    m_searchDb = nullptr;
    sqlite3_close(m_listDb);
    m_listDb = nullptr;
}

sqlite3* ClipSearcher::connection(bool searching)
{
    sqlite3*& db = searching ? m_searchDb : m_listDb;
    if (db) {
        return db;
    }
    const int result
        = sqlite3_open_v2(m_databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (result != SQLITE_OK) {
        qCWarning(AppLog::database(), "Search connection unavailable: %s",
            db ? sqlite3_errmsg(db) : sqlite3_errstr(result));
        sqlite3_close(db);
        db = nullptr;
        return nullptr;
    }
    sqlite3_busy_handler(db, waitWhileLocked, &m_shouldStop);
    sqlite3_progress_handler(db, kProgressSteps, stopWhenAsked, &m_shouldStop);
    if (searching) {
        // Only a search reads texts from end to end. A listing reads the start of each, and
        // through a mapping the system would count the pages around it as the program's own.
        const QByteArray mapping = "PRAGMA mmap_size = " + QByteArray::number(kMappedBytes);
        sqlite3_exec(db, mapping.constData(), nullptr, nullptr, nullptr);
    }
    ClipTextMatch::install(db, &m_shouldStop);
    return db;
}

void ClipSearcher::serve(quint64 ticket, const Request& request)
{
    sqlite3* const db = connection(!request.text.trimmed().isEmpty());
    if (!db) {
        deliverFailure(ticket, QStringLiteral("the history could not be opened"));
        return;
    }
    const ClipListQuery::FirstPage firstPage { request.firstPage,
        [&](const QList<ClipItem>& page) { deliver(ticket, page, false); } };
    ClipListQuery::Listing listing = ClipListQuery::run(db, request.text, request.filter,
        request.limit, m_prefixLength, request.firstPage > 0 ? &firstPage : nullptr);
    if (!m_worker.servingWanted()) {
        return;
    }
    if (listing.error) {
        deliverFailure(ticket, listing.error->description());
    } else {
        deliver(ticket, std::move(listing.clips), true);
    }
    // Listing reads the first pages of thousands of texts once each; the cache would keep them
    // until the next search, for nothing.
    sqlite3_db_release_memory(db);
}

void ClipSearcher::deliver(quint64 ticket, QList<ClipItem> clips, bool complete)
{
    QMetaObject::invokeMethod(
        this,
        [this, ticket, clips = std::move(clips), complete] {
            if (!m_worker.superseded(ticket)) {
                Q_EMIT finished(ticket, clips, complete);
            }
        },
        Qt::QueuedConnection);
}

void ClipSearcher::deliverFailure(quint64 ticket, const QString& message)
{
    QMetaObject::invokeMethod(
        this,
        [this, ticket, message] {
            if (!m_worker.superseded(ticket)) {
                Q_EMIT failed(ticket, message);
            }
        },
        Qt::QueuedConnection);
}
