#pragma once

#include "Pro/AI/OpenAICompatibleTextAIService.h"
#include "Pro/ProActionPool.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The model behind the settings window's connection test: runs the service's connection check
// off the GUI thread and publishes whether a test is running and the one-line result.
//
// Lives on the GUI thread; every change happens there, the result line before isTesting turns
// false. A press while a test runs is ignored; the request's own limits (an idle time-out and
// a deadline for the whole exchange) are the only limits.
class AIConnectionValidator : public QObject
{
    Q_OBJECT

public:
    // The check's requests run on the validator's own pool, so closing the program ends a
    // check that waits on a silent endpoint instead of waiting for its time-out.
    explicit AIConnectionValidator(const SettingsSnapshotPublisher& settings,
        OpenAICompatibleTextAIService::Options options = {}, QObject* parent = nullptr);
    ~AIConnectionValidator() override;

    // "AI connection OK.": the only result shown in the success colour.
    static QString successMessage();

    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    bool isTesting() const { return m_isTesting; }

    // Starts a test and returns at once.
    void testConnection();

Q_SIGNALS:
    void statusMessageChanged(const std::optional<QString>& statusMessage);
    void isTestingChanged(bool isTesting);

private:
    void setStatusMessage(const std::optional<QString>& message);
    void setTesting(bool testing);

    std::optional<QString> m_statusMessage;
    bool m_isTesting = false;
    std::shared_ptr<const OpenAICompatibleTextAIService> m_service;
    // Last: a running check ends before the service goes.
    ProActionPool m_pool { 1 };
};
