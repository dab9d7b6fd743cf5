#pragma once

#include "Utils/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

class ProActionPool;

// The program's one HTTP client, on Qt Network. send() blocks the calling worker until the
// exchange ends, at the latest at the request's deadline; it must never be called on the GUI
// thread.
//
// Each thread gets its own QNetworkAccessManager (a manager is never shared between threads),
// and send() spins a local event loop on it while it waits. Nothing is cached. Redirects are
// followed here, at most ten, to http and https only and never from https to http; after a
// redirect to another origin (scheme, host or port) the Authorization header is dropped. Headers
// are never logged.
//
// An answer counts only when it came whole: one that stops before the length it declared, goes
// silent or breaks off after its status line is an error, never the part that arrived. Bodies
// encoded with gzip or deflate are decoded here; a body beyond maxBodyBytes, as sent or once
// decoded, ends the exchange as soon as it gets there, and what was taken in is let go.
class HttpClient
{
public:
    static constexpr qint64 maxBodyBytes = 8 * 1024 * 1024;

    struct Request
    {
        QByteArray method;
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The longest wait for the next bytes of the answer.
        int idleTimeoutMs = 60'000;
        // The longest the whole exchange may take, redirects included: an endpoint that sends
        // a byte now and then is never idle, and would otherwise hold its worker for ever.
        int deadlineMs = 120'000;
    };

    struct Response
    {
        int status = 0;
        QByteArray body;
    };

    struct Error
    {
        enum class Kind { transport, timedOut, bodyTooLarge, stopped };
        Kind kind;
        QString description;
    };

    // `pool`, when given, is the pool the caller runs on: its shutdown ends a pending wait.
    explicit HttpClient(const ProActionPool* pool = nullptr);

    // Any whole answer with an HTTP status, also 4xx and 5xx, is a Response; an error is a
    // failure before, instead of or in the middle of one. `description` says why in a sentence;
    // for a failure of the connection it carries the network layer's own text.
    Result<Response, Error> send(const Request& request) const;

private:
    const ProActionPool* m_pool;
};
