#pragma once

#include "Models/ClipItem.h"
#include "Utils/IdleThreads.h"
#include "Utils/LatestRequestThread.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

struct sqlite3;

// Runs searches of the clip list (ClipListQuery) off the GUI thread, on a thread of its own
// with read-only connections of its own (one for searches, one for plain listings), so that typing
// in the search field never waits for a scan of long texts. The results come back to this object's
// thread by a queued call. The thread and its connections go after a few seconds without a
// search and come back with the next one.
//
// Only the newest request counts: a newer one, or cancel(), stops the query that is running
// and its result is never delivered. The history runs in WAL mode, so a search never holds up
// a write nor waits for one; the GUI thread thus waits for no search, either for its results
// or for its lock.
class ClipSearcher : public QObject
{
    Q_OBJECT

public:
    // The connection is opened on the first search.
    ClipSearcher(QString databasePath, int prefixLength,
        std::chrono::milliseconds idleTime = IdleThreads::expiry, QObject* parent = nullptr);
    // Stops a query in progress and ends the thread.
    ~ClipSearcher() override;

    ClipSearcher(const ClipSearcher&) = delete;
    ClipSearcher& operator=(const ClipSearcher&) = delete;

    // Starts a search and returns its ticket; finished() brings its clips unless a newer
    // search or cancel() came first. With a `firstPage` of rows, a search that lists more
    // clips than that answers twice: first with the start of its list (complete false), as
    // soon as it is read, then with the whole list, which begins with the same clips unless
    // the history changed meanwhile.
    quint64 search(const QString& text, ClipFilter filter, int limit, int firstPage = 0);
    // No result of any search started so far is delivered.
    void cancel();
    // Searching is over for now (the search field is blank): the thread lets go of the file's
    // mapping, which makes scans fast but counts every page read as the program's own. The
    // next search maps the file again.
    void endSearching();

Q_SIGNALS:
    void finished(quint64 ticket, const QList<ClipItem>& clips, bool complete);
    // The search could not read the history (SQLite's message); nothing else comes of it.
    void failed(quint64 ticket, const QString& message);

private:
    struct Request
    {
        QString text;
        ClipFilter filter = ClipFilter::all;
        int limit = 0;
        int firstPage = 0;
    };

    // The connection for a search, or for a listing without one; opened on first use.
    sqlite3* connection(bool searching);
    void closeConnections();
    // Runs one request to its end (delivered) or until it is superseded (dropped).
    void serve(quint64 ticket, const Request& request);
    void deliver(quint64 ticket, QList<ClipItem> clips, bool complete);
    void deliverFailure(quint64 ticket, const QString& message);

    const QString m_databasePath;
    const int m_prefixLength;

    // Owned by the thread.
    sqlite3* m_searchDb = nullptr;
    sqlite3* m_listDb = nullptr;
    std::function<bool()> m_shouldStop;
    // Last, so that its thread has ended before anything it uses goes.
    LatestRequestThread m_worker;
};
