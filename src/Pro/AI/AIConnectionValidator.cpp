/*
 * Runs the service's connection check on the validator's own single-thread pool and reports it
 * through two notifying properties. The constructor puts that pool into the options before
 * building the service from them. testConnection() clears the old result and marks a test as
 * running. It then queues the check and continues on the validator's thread with the outcome,
 * turning it into a success or failure line.
 */
#include "Pro/AI/AIConnectionValidator.h"

#include "Pro/AI/OpenAICompatibleTextAIService.h"

#include <QFuture>

AIConnectionValidator::AIConnectionValidator(const SettingsSnapshotPublisher& settings,
    OpenAICompatibleTextAIService::Options options, QObject* parent)
    : QObject(parent)
{
    // The pool goes into the options before the service is built from them.
    options.pool = &m_pool;
    m_service = std::make_shared<const OpenAICompatibleTextAIService>(settings, options);
}

AIConnectionValidator::~AIConnectionValidator() = default;

QString AIConnectionValidator::successMessage()
{
    return QStringLiteral("AI connection OK.");
}

void AIConnectionValidator::testConnection()
{
    if (m_isTesting) {
        return;
    }
    setTesting(true);
    setStatusMessage(std::nullopt);
    // The lambda holds its own shared pointer, so the service stays alive for as long as the check
    // runs.
    m_pool.run([service = m_service] { return service->validateConnection(); })
        .then(this, [this](const Result<void, ProActionError>& outcome) {
            setStatusMessage(outcome
                    ? successMessage()
                    : QStringLiteral("AI connection failed: ") + outcome.error().description);
            setTesting(false);
        });
}

void AIConnectionValidator::setStatusMessage(const std::optional<QString>& message)
{
    m_statusMessage = message;
    // The signal is emitted on every set, even when the message is unchanged.
    Q_EMIT statusMessageChanged(m_statusMessage);
}

void AIConnectionValidator::setTesting(bool testing)
{
    m_isTesting = testing;
    Q_EMIT isTestingChanged(m_isTesting);
}
