#include "Data/Database/ClipSearcher.h"

#include "Data/Database/ClipListQuery.h"
#include "Data/Database/ClipTextMatch.h"
#include "Utils/AppLog.h"

#include <QMetaObject>

#include <chrono>
#include <sqlite3.h>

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

ClipSearcher::ClipSearcher(QString databasePath, int prefixLength, QObject* parent)
    : QObject(parent)
    , m_databasePath(std::move(databasePath))
    , m_prefixLength(prefixLength)
{
    m_shouldStop = [this] { return m_stop.load() || superseded(m_serving); };
    m_thread = std::thread([this] { run(); });
}

ClipSearcher::~ClipSearcher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stop = true;
    m_wake.notify_all();
    m_thread.join();
}

quint64 ClipSearcher::search(const QString& text, ClipFilter filter, int limit, int firstPage)
{
    const quint64 ticket = ++m_latest;
    {
        std::lock_guard lock(m_mutex);
        m_request = Request { ticket, text, filter, limit, firstPage };
        m_endSearching = m_endSearching && text.trimmed().isEmpty();
    }
    m_wake.notify_all();
    return ticket;
}

void ClipSearcher::cancel()
{
    ++m_latest;
    std::lock_guard lock(m_mutex);
    m_request.reset();
}

void ClipSearcher::endSearching()
{
    {
        std::lock_guard lock(m_mutex);
        m_endSearching = true;
    }
    m_wake.notify_all();
}

bool ClipSearcher::superseded(quint64 ticket) const
{
    return ticket != m_latest.load();
}

void ClipSearcher::run()
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(
                lock, [this] { return m_stopping || m_request.has_value() || m_endSearching; });
            if (m_stopping) {
                break;
            }
            if (!m_request) {
                m_endSearching = false;
                lock.unlock();
                sqlite3_close(m_searchDb);
                m_searchDb = nullptr;
                // No trim of the heap here: it holds the lock of every arena while it walks it,
                // the GUI thread's too, and would stall the list being published for the empty
                // field by a tenth of a second to give back a few megabytes.
                continue;
            }
            request = std::move(*m_request);
            m_request.reset();
        }
        serve(request);
    }
    sqlite3_close(m_searchDb);
    sqlite3_close(m_listDb);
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

void ClipSearcher::serve(const Request& request)
{
    m_serving = request.ticket;
    sqlite3* const db = connection(!request.text.trimmed().isEmpty());
    if (!db) {
        deliverFailure(request.ticket, QStringLiteral("the history could not be opened"));
        return;
    }
    const ClipListQuery::FirstPage firstPage { request.firstPage,
        [&](const QList<ClipItem>& page) { deliver(request.ticket, page, false); } };
    ClipListQuery::Listing listing = ClipListQuery::run(db, request.text, request.filter,
        request.limit, m_prefixLength, request.firstPage > 0 ? &firstPage : nullptr);
    if (m_stop || superseded(request.ticket)) {
        return;
    }
    if (listing.error) {
        deliverFailure(request.ticket, listing.error->description());
    } else {
        deliver(request.ticket, std::move(listing.clips), true);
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
            if (!superseded(ticket)) {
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
            if (!superseded(ticket)) {
                Q_EMIT failed(ticket, message);
            }
        },
        Qt::QueuedConnection);
}
