#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <mutex>
#include <optional>
#include <utility>

// A real HTTP/1.1 server on a loopback address and an ephemeral port, running on a thread of
// its own so a client may block on it from any other thread. It answers each path with what the
// test scripted (404 otherwise) and records every request as it arrived on the wire.
class LoopbackHttpServer : public QThread
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        // In arrival order, names as sent.
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        bool hasHeader(const QByteArray& name) const;
        QByteArray header(const QByteArray& name) const;
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Accept the request and never answer it.
        bool neverAnswer = false;
        // When set, the headers go out at once and then the body one byte at a time, one
        // every this many milliseconds: an endpoint that is never idle and never done.
        int dripIntervalMs = 0;
        // The Content-Length sent in place of the body's own size: a longer one makes an
        // answer that ends early.
        std::optional<qint64> declaredLength;
        // After the body the connection stays open and silent instead of closing.
        bool holdOpen = false;
        // A chunked body that never ends, 64 KiB every millisecond.
        bool endlessChunks = false;
    };

    explicit LoopbackHttpServer(const QHostAddress& address = QHostAddress::LocalHost);
    ~LoopbackHttpServer() override;

    quint16 port() const { return m_port; }
    // "http://<address>:<port>"
    QString origin() const;

    void respond(const QByteArray& path, const Response& response);
    QList<Request> requests() const;

protected:
    void run() override;

private:
    Response responseFor(const QByteArray& path) const;
    void record(const Request& request);

    const QHostAddress m_address;
    quint16 m_port = 0;
    QSemaphore m_listening;
    mutable std::mutex m_mutex;
    QHash<QByteArray, Response> m_responses;
    QList<Request> m_requests;
};
