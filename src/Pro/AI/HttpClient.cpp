#include "Pro/AI/HttpClient.h"

#include "Platform/ProcessMemory.h"
#include "Pro/AI/HttpBodyDecoder.h"
#include "Pro/ProActionPool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>
#include <QTimer>

namespace {

constexpr int kMaxRedirects = 10;
constexpr int kStopPollMs = 100;
constexpr int kTakeInIntervalMs = 10;

QThreadStorage<QNetworkAccessManager*>& threadManagers()
{
    static QThreadStorage<QNetworkAccessManager*> managers;
    return managers;
}

// One manager per thread, deleted with the thread.
QNetworkAccessManager& threadManager()
{
    QThreadStorage<QNetworkAccessManager*>& managers = threadManagers();
    if (!managers.hasLocalData() || !managers.localData()) {
        auto* manager = new QNetworkAccessManager;
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager->setCache(nullptr);
        managers.setLocalData(manager);
    }
    return *managers.localData();
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool isHttpScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

using SendResult = Result<HttpClient::Response, HttpClient::Error>;

SendResult failure(HttpClient::Error::Kind kind, QString description)
{
    return SendResult::failure({ kind, std::move(description) });
}

QString tooLargeText()
{
    return QStringLiteral("The answer is larger than %1 MiB.").arg(HttpClient::maxBodyBytes >> 20);
}

bool isRedirect(int status, const QNetworkReply& reply)
{
    return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        && !reply.rawHeader("Location").isEmpty();
}

// Whether Qt reports `error` only because of the status itself (a 404 is ContentNotFoundError):
// from 400 on, every error but those of the connection and of the protocol's framing is.
bool statusOnlyError(QNetworkReply::NetworkError error, int status)
{
    const int code = int(error);
    const bool connectionError = code > 0 && code < 100;
    const bool framingError
        = error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
    return status >= 400 && !connectionError && !framingError;
}

// Why an answer whose status line came in is not whole: the connection broke, the endpoint
// went silent or closed before the length it declared. Nothing when the transfer ended as it
// should.
std::optional<HttpClient::Error> brokenTransfer(
    const QNetworkReply& reply, int status, qint64 received, int idleTimeoutMs)
{
    using Kind = HttpClient::Error::Kind;
    const QNetworkReply::NetworkError error = reply.error();
    const QVariant declaredHeader = reply.header(QNetworkRequest::ContentLengthHeader);
    // Answers that have no body whatever they declare.
    const bool bodiless = (status >= 100 && status < 200) || status == 204 || status == 304;
    const qint64 declared
        = declaredHeader.isValid() && !bodiless ? declaredHeader.toLongLong() : -1;
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        return HttpClient::Error { Kind::timedOut,
            QStringLiteral("The answer stopped: nothing more of it came within %1 seconds.")
                .arg(idleTimeoutMs / 1000.0) };
    }
    if (declared >= 0 && received < declared) {
        return HttpClient::Error {
            Kind::transport,
            QStringLiteral("The answer ended after %1 of its %2 bytes.").arg(received).arg(declared)
        };
    }
    if (error != QNetworkReply::NoError && !statusOnlyError(error, status)) {
        return HttpClient::Error { Kind::transport,
            QStringLiteral("The answer broke off: %1").arg(reply.errorString()) };
    }
    return std::nullopt;
}

// Deletes an aborted or finished reply. Qt leaves parts of an exchange to be deleted later,
// through this thread's event loop, which a worker runs only while it waits for an answer: they
// are deleted here, with the buffers they hold, instead of at the next request.
struct ReplyDeleter
{
    void operator()(QNetworkReply* reply) const
    {
        delete reply;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// One exchange's state while its answer comes in.
struct Transfer
{
    std::optional<HttpBodyDecoder> decoder;
    qint64 wireBytes = 0;
    // Set when this side ended the exchange: the first reason wins.
    std::optional<HttpClient::Error> refusal;
};

} // namespace

HttpClient::HttpClient(const ProActionPool* pool)
    : m_pool(pool)
{ }

Result<HttpClient::Response, HttpClient::Error> HttpClient::send(const Request& original) const
{
    Request request = original;
    const QDeadlineTimer deadline(std::max(0, original.deadlineMs));
    const auto deadlinePassed = [&] {
        return failure(Error::Kind::timedOut,
            QStringLiteral("The request timed out: no complete answer within %1 seconds.")
                .arg(original.deadlineMs / 1000.0));
    };
    for (int hop = 0;; ++hop) {
        if (deadline.hasExpired()) {
            return deadlinePassed();
        }
        QNetworkRequest networkRequest(request.url);
        const bool keepAuthorization = sameOrigin(request.url, original.url);
        for (const auto& [name, value] : std::as_const(request.headers)) {
            if (!keepAuthorization && name.compare("Authorization", Qt::CaseInsensitive) == 0) {
                continue;
            }
            networkRequest.setRawHeader(name, value);
        }
        // Named here, the encodings are decoded by HttpBodyDecoder under the body's limit, not by
        // Qt, which inflates what it is sent before any limit of ours can see it.
        networkRequest.setRawHeader("Accept-Encoding", "gzip, deflate");
        networkRequest.setTransferTimeout(request.idleTimeoutMs);
        networkRequest.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        networkRequest.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

        QNetworkAccessManager& manager = threadManager();
        auto reply = std::unique_ptr<QNetworkReply, ReplyDeleter>(
            request.body.isEmpty() && request.method == "GET"
                ? manager.get(networkRequest)
                : manager.sendCustomRequest(networkRequest, request.method, request.body));

        Transfer transfer;
        QEventLoop loop;
        const auto refuse = [&](Error::Kind kind, QString why) {
            if (!transfer.refusal) {
                transfer.refusal = Error { kind, std::move(why) };
                transfer.decoder.reset();
            }
            reply->abort();
        };
        const auto takeIn = [&] {
            const QByteArray bytes = reply->readAll();
            if (transfer.refusal || bytes.isEmpty()) {
                return;
            }
            if (!transfer.decoder) {
                const int status
                    = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // A redirect's own body is of no use; a refused encoding in it must not end
                // the exchange.
                transfer.decoder.emplace(isRedirect(status, *reply)
                        ? QByteArray()
                        : reply->rawHeader("Content-Encoding"),
                    maxBodyBytes);
            }
            transfer.wireBytes += bytes.size();
            if (transfer.wireBytes > maxBodyBytes) {
                refuse(Error::Kind::bodyTooLarge, tooLargeText());
            } else if (!transfer.decoder->feed(bytes)) {
                refuse(transfer.decoder->failure() == HttpBodyDecoder::Failure::tooLarge
                        ? Error::Kind::bodyTooLarge
                        : Error::Kind::transport,
                    transfer.decoder->failureText());
            }
        };
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            if (declared.isValid() && declared.toLongLong() > maxBodyBytes) {
                refuse(Error::Kind::bodyTooLarge, tooLargeText());
            }
        });
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, takeIn);
        // Qt holds back readyRead while more of the answer waits to be handed over, which for
        // an endpoint sending faster than it is taken in is for ever: the answer is also taken
        // in on a clock, so its size is checked however fast it comes.
        QTimer takeInClock;
        takeInClock.setTimerType(Qt::PreciseTimer);
        QObject::connect(&takeInClock, &QTimer::timeout, &loop, takeIn);
        takeInClock.start(kTakeInIntervalMs);
        QTimer stopPoll;
        if (m_pool) {
            QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
                if (m_pool->stopRequested()) {
                    refuse(Error::Kind::stopped, QStringLiteral("The request was stopped."));
                }
            });
            stopPoll.start(kStopPollMs);
        }
        QTimer lateTimer;
        lateTimer.setSingleShot(true);
        lateTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&lateTimer, &QTimer::timeout, &loop,
            [&] { refuse(Error::Kind::timedOut, deadlinePassed().error().description); });
        lateTimer.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        if (!reply->isFinished()) {
            loop.exec();
        }
        if (!transfer.refusal) {
            takeIn();
        }
        if (transfer.refusal) {
            if (transfer.refusal->kind == Error::Kind::bodyTooLarge) {
                // Megabytes were taken in and dropped on this worker; the allocator would keep
                // them for the next answer that never needs them.
                reply.reset();
                // Qt's network thread may have read far ahead of the refusal; it goes with its
                // manager, and the next request makes a new one.
                threadManagers().setLocalData(nullptr);
                ProcessMemory::returnFreedMemory();
            }
            return SendResult::failure(*transfer.refusal);
        }

        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttribute.isValid()) {
            // No HTTP answer at all. A transfer time-out surfaces as a cancellation.
            const auto error = reply->error();
            if (error == QNetworkReply::OperationCanceledError
                || error == QNetworkReply::TimeoutError) {
                return failure(Error::Kind::timedOut,
                    QStringLiteral("The request timed out: no answer within %1 seconds.")
                        .arg(request.idleTimeoutMs / 1000.0));
            }
            return failure(Error::Kind::transport, reply->errorString());
        }

        const int status = statusAttribute.toInt();
        if (!isRedirect(status, *reply)) {
            if (const std::optional<Error> broken
                = brokenTransfer(*reply, status, transfer.wireBytes, request.idleTimeoutMs)) {
                return SendResult::failure(*broken);
            }
            HttpBodyDecoder& decoder = transfer.decoder
                ? *transfer.decoder
                : transfer.decoder.emplace(reply->rawHeader("Content-Encoding"), maxBodyBytes);
            if (!decoder.finish()) {
                return failure(Error::Kind::transport, decoder.failureText());
            }
            return Response { status, decoder.takeBody() };
        }

        if (hop >= kMaxRedirects) {
            return failure(Error::Kind::transport, QStringLiteral("Too many redirects."));
        }
        const QUrl next = request.url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        if (!next.isValid() || !isHttpScheme(next)
            || (request.url.scheme().toLower() == QLatin1String("https")
                && next.scheme().toLower() == QLatin1String("http"))) {
            return failure(Error::Kind::transport,
                QStringLiteral("Refused a redirect to %1.").arg(next.toDisplayString()));
        }
        // 301, 302 and 303 turn a POST into a GET without a body, as browsers do.
        if (status != 307 && status != 308 && request.method != "GET" && request.method != "HEAD") {
            request.method = "GET";
            request.body.clear();
            request.headers.removeIf([](const auto& header) {
                return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
            });
        }
        request.url = next;
    }
}
