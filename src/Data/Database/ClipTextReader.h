#pragma once

#include "Utils/IdleThreads.h"
#include "Utils/LatestRequestThread.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct sqlite3;

// Reads the whole stored text of one clip off the GUI thread, on a thread of its own with a
// read-only connection of its own, and decodes it on a second one that gives way to the GUI
// thread: the listed clips carry only the start of their text, and a text of tens of megabytes
// takes longer to read and decode than the GUI thread may wait. Both threads, and the
// connection, go after a few seconds without a read and come back with the next one.
//
// Only the newest request counts: a newer one, or cancel(), drops the read that is running and
// its result is never delivered. The history runs in WAL mode, so a read never holds up a write
// nor waits for one.
class ClipTextReader : public QObject
{
    Q_OBJECT

public:
    // The connection is opened on the first read.
    explicit ClipTextReader(QString databasePath,
        std::chrono::milliseconds idleTime = IdleThreads::expiry, QObject* parent = nullptr);
    // Stops a read in progress and ends the thread.
    ~ClipTextReader() override;

    ClipTextReader(const ClipTextReader&) = delete;
    ClipTextReader& operator=(const ClipTextReader&) = delete;

    // Starts reading the text of the clip with this id and returns the read's ticket.
    quint64 read(const QString& clipID);
    // No result of any read started so far is delivered.
    void cancel();

Q_SIGNALS:
    // The text, or none for a clip that is gone, has no text, or could not be read.
    void finished(quint64 ticket, const QString& clipID, const std::optional<QString>& text);

private:
    struct Request
    {
        quint64 ticket = 0;
        QString clipID;
    };
    enum class Outcome { read, absent, dropped };

    void decode(const Request& request, QByteArray& bytes);
    void deliver(const Request& request, std::optional<QString> text);
    sqlite3* connection();
    void serve(const Request& request);
    Outcome readOnce(sqlite3* db, const Request& request, QByteArray& bytes);

    const QString m_databasePath;

    // Owned by the reading thread.
    sqlite3* m_db = nullptr;
    std::function<bool()> m_shouldStop;
    // Decodes what the reading thread read, at a priority below the GUI thread's.
    LatestRequestThread m_decoder;
    // Last, so that it has ended before the decoder it hands its reads to, and before anything
    // else it uses goes.
    LatestRequestThread m_reader;
};
