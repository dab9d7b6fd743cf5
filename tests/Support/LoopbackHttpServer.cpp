/*
 * Serves scripted HTTP answers from a QThread that owns the listening socket and runs its own
 * event loop. The constructor blocks until run() has bound a port. Tests script answers with
 * respond() and read arrivals with requests(); both share their containers with the server thread
 * under one mutex. Each connection buffers bytes until a whole request is in, records it, then
 * answers in the scripted shape.
 */
#include "Support/LoopbackHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

bool LoopbackHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

LoopbackHttpServer::LoopbackHttpServer(const QHostAddress& address)
    : m_address(address)
{
    // The port is known once the thread listens.
    start();
    // Without this wait, port() and origin() could read m_port before run() has set it.
    m_listening.acquire();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // quit() ends the event loop run() started; wait() lets the server and its sockets be
    // destroyed on their own thread before the members they use go away.
    quit();
    wait();
}

QString LoopbackHttpServer::origin() const
{
    return QStringLiteral("http://%1:%2").arg(m_address.toString()).arg(m_port);
}

void LoopbackHttpServer::respond(const QByteArray& path, const Response& response)
{
    const std::lock_guard lock(m_mutex);
    m_responses.insert(path, response);
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

LoopbackHttpServer::Response LoopbackHttpServer::responseFor(const QByteArray& path) const
{
    const std::lock_guard lock(m_mutex);
    return m_responses.value(path, Response { 404, "no such path", {}, false, 0 });
}

void LoopbackHttpServer::record(const Request& request)
{
    const std::lock_guard lock(m_mutex);
    m_requests.append(request);
}

void LoopbackHttpServer::run()
{
    QTcpServer server;
    server.listen(m_address, 0);
    m_port = server.serverPort();
    // Released only after m_port is set, which is what makes the constructor's acquire enough.
    m_listening.release();

    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            // Each connection gets its own buffer, shared with its readyRead handler, because a
            // request may arrive over several reads.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
                Request request;
                const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
                request.method = requestLine.value(0);
                request.path = requestLine.value(1);
                qsizetype contentLength = 0;
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines[i].trimmed();
                    const qsizetype colon = line.indexOf(':');
                    if (colon <= 0)
                        continue;
                    request.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
                    if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
                        contentLength = line.mid(colon + 1).trimmed().toLongLong();
                }
                // With the blank line found at offset 100 and a Content-Length of 5, at least 109
                // bytes must be buffered before the request is handled.
                if (buffer->size() < headerEnd + 4 + contentLength)
                    return;
                request.body = buffer->mid(headerEnd + 4, contentLength);
                // Clearing lets a later request on the same connection start from an empty buffer.
                buffer->clear();
                record(request);

                const Response response = responseFor(request.path);
                // The request stays recorded; the socket simply stays open with no reply.
                if (response.neverAnswer)
                    return;
                QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status)
                    + " Scripted\r\n"
                    + (response.endlessChunks ? QByteArray("Transfer-Encoding: chunked")
                                              : "Content-Length: "
                                + QByteArray::number(
                                    response.declaredLength.value_or(response.body.size())))
                    + "\r\nConnection: close\r\n";
                for (const auto& [name, value] : response.headers)
                    head += name + ": " + value + "\r\n";
                socket->write(head + "\r\n");
                if (response.endlessChunks) {
                    // 64 KiB every millisecond, as long as the client takes them in.
                    auto* pump = new QTimer(socket);
                    QObject::connect(pump, &QTimer::timeout, socket, [socket] {
                        // The size line is the hexadecimal form of the 0x10000 bytes that follow.
                        static const QByteArray chunk
                            = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
                        // Writing only while connected and while under 1 MiB waits to be sent lets
                        // a slow reader hold the pump back instead of letting the write buffer
                        // grow.
                        if (socket->state() == QAbstractSocket::ConnectedState
                            && socket->bytesToWrite() < (1 << 20))
                            socket->write(chunk);
                    });
                    pump->start(1);
                    return;
                }
                if (response.dripIntervalMs > 0) {
                    auto* drip = new QTimer(socket);
                    // Counts the bytes sent so far. Each tick sends one byte; after the last one
                    // the timer stops and the connection closes, whatever holdOpen says.
                    auto sent = std::make_shared<qsizetype>(0);
                    QObject::connect(
                        drip, &QTimer::timeout, socket, [socket, drip, sent, response] {
                            if (*sent >= response.body.size()) {
                                drip->stop();
                                socket->disconnectFromHost();
                                return;
                            }
                            socket->write(response.body.mid((*sent)++, 1));
                        });
                    drip->start(response.dripIntervalMs);
                    return;
                }
                socket->write(response.body);
                // With holdOpen the socket stays connected and silent until the client closes it
                // or the thread ends.
                if (!response.holdOpen)
                    socket->disconnectFromHost();
            });
        }
    });
    // This event loop drives every socket and timer callback above until quit().
    exec();
}
