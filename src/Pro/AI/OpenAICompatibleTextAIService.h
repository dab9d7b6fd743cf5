#pragma once

#include "Pro/AI/HttpClient.h"
#include "Pro/AI/TextAIService.h"

class SettingsSnapshotPublisher;

// The AI text service over any OpenAI-compatible chat-completions endpoint the user configures
// (base URL, API key, model; read from the settings snapshot at every call, trimmed).
//
// One chat completion per operation: POST <base>/chat/completions with a system prompt and the
// trimmed text, temperature 0.2; the answer is the first choice's content, trimmed. The
// connection check is GET <base>/models, where any 2xx is success. The base URL must be http or
// https; a key with a line break or another control character is refused before any request.
// The key never reaches a log or an error text.
class OpenAICompatibleTextAIService : public TextAIService
{
public:
    struct Options
    {
        // The longest wait for the endpoint's next bytes.
        int idleTimeoutMs = 60'000;
        // The longest a whole request may take, however steadily the endpoint trickles.
        int deadlineMs = 120'000;
        // The pool the calls run on; its shutdown ends a pending request.
        const ProActionPool* pool = nullptr;
    };

    // The snapshot publisher must outlive the service.
    explicit OpenAICompatibleTextAIService(const SettingsSnapshotPublisher& settings);
    OpenAICompatibleTextAIService(const SettingsSnapshotPublisher& settings, Options options);

    TextAIOutcome rewrite(const QString& text) const override;
    TextAIOutcome summarize(const QString& text) const override;
    TextAIOutcome translate(const QString& text, const QString& targetLanguage) const override;

    Result<void, ProActionError> validateConnection() const;

    // What an endpoint's answer means: the completion's text or the failure it reports, and
    // whether the connection check passed. Bodies come from outside and are read strictly.
    static TextAIOutcome completionAnswer(const HttpClient::Response& response);
    static Result<void, ProActionError> validationAnswer(const HttpClient::Response& response);

    static QString rewritePrompt();
    static QString summarizePrompt();
    static QString translatePrompt(const QString& targetLanguage);

private:
    struct Endpoint
    {
        QString baseURL;
        QString apiKey;
        QString model;
    };

    Result<Endpoint, ProActionError> validatedConfig() const;
    // The trimmed base URL without its leading and trailing slashes, plus `path`.
    static Result<QUrl, ProActionError> endpointURL(const QString& baseURL, const QString& path);
    HttpClient::Request request(const Endpoint& endpoint, const QByteArray& method, const QUrl& url,
        const QByteArray& body) const;
    TextAIOutcome run(const QString& systemPrompt, const QString& text) const;
    TextAIOutcome complete(const QString& systemPrompt, const QString& user) const;

    const SettingsSnapshotPublisher& m_settings;
    const Options m_options;
    const HttpClient m_client;
};
