#include "Pro/AI/HttpClient.h"

#include "Pro/ProActionPool.h"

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

// One manager per thread, deleted with the thread.
QNetworkAccessManager& threadManager()
{
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData()) {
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
        networkRequest.setTransferTimeout(request.idleTimeoutMs);
        networkRequest.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        networkRequest.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

        QNetworkAccessManager& manager = threadManager();
        std::unique_ptr<QNetworkReply> reply(request.body.isEmpty() && request.method == "GET"
                ? manager.get(networkRequest)
                : manager.sendCustomRequest(networkRequest, request.method, request.body));

        bool tooLarge = false;
        bool stopped = false;
        bool late = false;
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
            [&](qint64 received, qint64 total) {
                if (received > maxBodyBytes || total > maxBodyBytes) {
                    tooLarge = true;
                    reply->abort();
                }
            });
        QTimer stopPoll;
        if (m_pool) {
            QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
                if (m_pool->stopRequested()) {
                    stopped = true;
                    reply->abort();
                }
            });
            stopPoll.start(kStopPollMs);
        }
        QTimer lateTimer;
        lateTimer.setSingleShot(true);
        lateTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&lateTimer, &QTimer::timeout, &loop, [&] {
            late = true;
            reply->abort();
        });
        lateTimer.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        if (!reply->isFinished()) {
            loop.exec();
        }

        if (tooLarge) {
            return failure(Error::Kind::bodyTooLarge,
                QStringLiteral("The answer was larger than %1 MiB.").arg(maxBodyBytes >> 20));
        }
        if (stopped) {
            return failure(Error::Kind::stopped, QStringLiteral("The request was stopped."));
        }
        if (late) {
            return deadlinePassed();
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
        const QByteArray location = reply->rawHeader("Location");
        const bool redirect
            = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
            && !location.isEmpty();
        if (!redirect) {
            QByteArray body = reply->readAll();
            if (body.size() > maxBodyBytes) {
                return failure(Error::Kind::bodyTooLarge,
                    QStringLiteral("The answer was larger than %1 MiB.").arg(maxBodyBytes >> 20));
            }
            return Response { status, std::move(body) };
        }

        if (hop >= kMaxRedirects) {
            return failure(Error::Kind::transport, QStringLiteral("Too many redirects."));
        }
        const QUrl next = request.url.resolved(QUrl::fromEncoded(location));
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
