/*
 * Sends the three text operations to an OpenAI-compatible chat-completions endpoint and turns the
 * answer into a TextAIOutcome. Each operation picks a fixed system prompt and goes through run,
 * which refuses blank text, then complete: validatedConfig reads and checks the settings snapshot,
 * endpointURL builds and checks the URL, request adds headers and timeouts, HttpClient::send
 * carries the exchange and completionAnswer reads the body. validateConnection takes the same
 * steps against the models path with a GET and no body. Local helpers map client failures and
 * malformed bodies to ProActionError kinds.
 */
#include "Pro/AI/OpenAICompatibleTextAIService.h"

#include "Settings/SettingsSnapshotPublisher.h"
#include "Utils/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

ProActionError error(ProActionError::Kind kind, QString text)
{
    return { kind, std::move(text) };
}

ProActionError invalidResponse()
{
    return error(
        ProActionError::Kind::invalidResponse, QStringLiteral("AI returned an invalid response."));
}

ProActionError decodingError(const QString& why)
{
    return error(ProActionError::Kind::decoding,
        QStringLiteral("AI returned data that could not be read: %1.").arg(why));
}

// A body over the client's size limit is reported as an invalid response rather than a connection
// failure; timeouts, stops and transport failures stay transport errors and carry the client's own
// description.
ProActionError transportError(const HttpClient::Error& failure)
{
    if (failure.kind == HttpClient::Error::Kind::bodyTooLarge) {
        return error(ProActionError::Kind::invalidResponse, failure.description);
    }
    return error(ProActionError::Kind::transport, failure.description);
}

bool hasControlCharacter(const QString& text)
{
    // Any C0 control (tab included), DEL, and the Unicode line and paragraph separators all count.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph;
    });
}

// The server's own message when the body is an error envelope {"error": {"message": "..."}}.
std::optional<QString> envelopeMessage(const QByteArray& body)
{
    // Parse errors are not checked here: a body that is not JSON gives a null document, fails the
    // isObject test, and the caller falls back to its status-code text.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue errorBody = document.object().value(QLatin1String("error"));
    const QJsonValue message = errorBody.toObject().value(QLatin1String("message"));
    if (!document.isObject() || !errorBody.isObject() || !message.isString()) {
        return std::nullopt;
    }
    return message.toString();
}

// The first choice's content; a missing or null content reads as absent.
Result<std::optional<QString>, ProActionError> firstContent(const QByteArray& body)
{
    using Outcome = Result<std::optional<QString>, ProActionError>;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return Outcome::failure(decodingError(parseError.errorString()));
    }
    if (!document.isObject()) {
        return Outcome::failure(decodingError(QStringLiteral("the answer is not an object")));
    }
    const QJsonValue choices = document.object().value(QLatin1String("choices"));
    if (!choices.isArray()) {
        return Outcome::failure(decodingError(QStringLiteral("\"choices\" is not a list")));
    }
    std::optional<QString> first;
    const QJsonArray array = choices.toArray();
    // Every choice is checked, not just the first, so one malformed entry anywhere fails the whole
    // body; only index 0 supplies the content.
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue message = array.at(i).toObject().value(QLatin1String("message"));
        if (!array.at(i).isObject() || !message.isObject()) {
            return Outcome::failure(
                decodingError(QStringLiteral("a choice has no \"message\" object")));
        }
        const QJsonObject fields = message.toObject();
        const QJsonValue role = fields.value(QLatin1String("role"));
        const QJsonValue content = fields.value(QLatin1String("content"));
        // Role and content may each be missing, null or a string; a number, list or object in
        // either is a decoding error.
        if (!(role.isUndefined() || role.isNull() || role.isString())
            || !(content.isUndefined() || content.isNull() || content.isString())) {
            return Outcome::failure(
                decodingError(QStringLiteral("a message's role or content is not text")));
        }
        // A first choice with null or missing content, or an empty choices list, leaves `first`
        // empty, which completionAnswer reports as an invalid response.
        if (i == 0 && content.isString()) {
            first = content.toString();
        }
    }
    return first;
}

} // namespace

// Delegates with default Options: 60 s idle wait, 120 s overall, no pool.
OpenAICompatibleTextAIService::OpenAICompatibleTextAIService(
    const SettingsSnapshotPublisher& settings)
    : OpenAICompatibleTextAIService(settings, Options())
{ }

// The client gets the options' pool so that the pool's shutdown ends a pending send.
OpenAICompatibleTextAIService::OpenAICompatibleTextAIService(
    const SettingsSnapshotPublisher& settings, Options options)
    : m_settings(settings)
    , m_options(options)
    , m_client(options.pool)
{ }

QString OpenAICompatibleTextAIService::rewritePrompt()
{
    return QStringLiteral(
        "You are a concise rewriting assistant. Rewrite the user's clipboard text for clarity "
        "while preserving meaning. Return only the rewritten text.");
}

QString OpenAICompatibleTextAIService::summarizePrompt()
{
    return QStringLiteral(
        "You are a concise summarization assistant. Summarize the user's clipboard text into "
        "short bullet points. Return only the summary.");
}

QString OpenAICompatibleTextAIService::translatePrompt(const QString& targetLanguage)
{
    return QStringLiteral("You are a precise translation assistant. Translate the user's "
                          "clipboard text into ")
        + targetLanguage
        + QStringLiteral(". Preserve meaning, tone, structure, lists, and line breaks when "
                         "possible. Return only the translated text.");
}

TextAIOutcome OpenAICompatibleTextAIService::rewrite(const QString& text) const
{
    return run(rewritePrompt(), text);
}

TextAIOutcome OpenAICompatibleTextAIService::summarize(const QString& text) const
{
    return run(summarizePrompt(), text);
}

TextAIOutcome OpenAICompatibleTextAIService::translate(
    const QString& text, const QString& targetLanguage) const
{
    return run(translatePrompt(targetLanguage), text);
}

TextAIOutcome OpenAICompatibleTextAIService::run(
    const QString& systemPrompt, const QString& text) const
{
    // The trimmed text is what gets sent; blank input fails before the settings are read or any
    // request is made.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return TextAIOutcome::failure(emptyInputError());
    }
    return complete(systemPrompt, trimmed);
}

Result<OpenAICompatibleTextAIService::Endpoint, ProActionError>
OpenAICompatibleTextAIService::validatedConfig() const
{
    using Outcome = Result<Endpoint, ProActionError>;
    // The snapshot is read on every call, so a settings change takes effect at the next request
    // without rebuilding the service.
    const OpenAICompatibleConfig config = m_settings.current()->proAIConfig;
    // An empty key is allowed; request then sends no Authorization header.
    Endpoint endpoint { config.baseURL.trimmed(), config.apiKey.trimmed(), config.model.trimmed() };
    // Only presence is checked here; the form of the base URL is checked by endpointURL.
    if (endpoint.baseURL.isEmpty()) {
        return Outcome::failure(error(ProActionError::Kind::missingBaseURL,
            QStringLiteral("AI base URL is not configured. Open Settings and add your "
                           "OpenAI-compatible endpoint.")));
    }
    if (endpoint.model.isEmpty()) {
        return Outcome::failure(error(ProActionError::Kind::missingModel,
            QStringLiteral("AI model is not configured. Open Settings and choose a model.")));
    }
    // A line break in a header value would end the header and start another one.
    if (hasControlCharacter(endpoint.apiKey)) {
        return Outcome::failure(error(ProActionError::Kind::invalidAPIKey,
            QStringLiteral("AI API key contains a line break or another control character. "
                           "Open Settings and enter the key again.")));
    }
    return endpoint;
}

Result<QUrl, ProActionError> OpenAICompatibleTextAIService::endpointURL(
    const QString& baseURL, const QString& path)
{
    qsizetype start = 0;
    qsizetype end = baseURL.size();
    while (start < end && baseURL[start] == QLatin1Char('/'))
        ++start;
    while (end > start && baseURL[end - 1] == QLatin1Char('/'))
        --end;
    // StrictMode refuses a malformed URL instead of correcting it, so a bad base URL fails rather
    // than being quietly altered.
    const QUrl url(baseURL.mid(start, end - start) + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Beyond parsing, the scheme must be http or https in any letter case and a host must be
    // present, so "localhost:8080" without a scheme fails.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        return Result<QUrl, ProActionError>::failure(
            error(ProActionError::Kind::invalidBaseURL, QStringLiteral("AI base URL is invalid.")));
    }
    return url;
}

HttpClient::Request OpenAICompatibleTextAIService::request(const Endpoint& endpoint,
    const QByteArray& method, const QUrl& url, const QByteArray& body) const
{
    HttpClient::Request request;
    request.method = method;
    request.url = url;
    request.idleTimeoutMs = m_options.idleTimeoutMs;
    request.deadlineMs = m_options.deadlineMs;
    // Content-Type is set only when there is a body, so the GET of validateConnection carries
    // none.
    if (!body.isEmpty()) {
        request.headers.append(
            std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        request.body = body;
    }
    // The key goes out as a Bearer token; validatedConfig has already refused control characters,
    // so the value cannot break into another header.
    if (!endpoint.apiKey.isEmpty()) {
        request.headers.append(std::pair<QByteArray, QByteArray>(
            "Authorization", "Bearer " + endpoint.apiKey.toUtf8()));
    }
    return request;
}

TextAIOutcome OpenAICompatibleTextAIService::complete(
    const QString& systemPrompt, const QString& user) const
{
    const auto endpoint = validatedConfig();
    if (!endpoint) {
        return TextAIOutcome::failure(endpoint.error());
    }
    const auto url = endpointURL(endpoint.value().baseURL, QStringLiteral("/chat/completions"));
    if (!url) {
        return TextAIOutcome::failure(url.error());
    }
    // The JSON is assembled by hand; each string value comes from JsonText::string, which supplies
    // it already quoted.
    const QByteArray body = "{\"model\":" + JsonText::string(endpoint.value().model)
        + ",\"messages\":[{\"role\":\"system\",\"content\":" + JsonText::string(systemPrompt)
        + "},{\"role\":\"user\",\"content\":" + JsonText::string(user) + "}],\"temperature\":0.2}";

    // send blocks this worker until the exchange ends, fails or reaches its idle wait or deadline.
    const auto sent = m_client.send(request(endpoint.value(), "POST", url.value(), body));
    if (!sent) {
        return TextAIOutcome::failure(transportError(sent.error()));
    }
    return completionAnswer(sent.value());
}

TextAIOutcome OpenAICompatibleTextAIService::completionAnswer(const HttpClient::Response& response)
{
    // Any status outside 200–299, such as 401, fails as upstream with the server's message when
    // the body is an error envelope, otherwise with the status number.
    if (response.status < 200 || response.status > 299) {
        return TextAIOutcome::failure(error(ProActionError::Kind::upstream,
            envelopeMessage(response.body)
                .value_or(
                    QStringLiteral("AI request failed with status %1.").arg(response.status))));
    }
    const auto content = firstContent(response.body);
    if (!content) {
        return TextAIOutcome::failure(content.error());
    }
    // Whitespace-only content counts as no answer.
    const QString answer = content.value().value_or(QString()).trimmed();
    if (answer.isEmpty()) {
        return TextAIOutcome::failure(invalidResponse());
    }
    return answer;
}

Result<void, ProActionError> OpenAICompatibleTextAIService::validateConnection() const
{
    using Outcome = Result<void, ProActionError>;
    const auto endpoint = validatedConfig();
    if (!endpoint) {
        return Outcome::failure(endpoint.error());
    }
    const auto url = endpointURL(endpoint.value().baseURL, QStringLiteral("/models"));
    if (!url) {
        return Outcome::failure(url.error());
    }
    // The empty body means no Content-Type header is added.
    const auto sent = m_client.send(request(endpoint.value(), "GET", url.value(), {}));
    if (!sent) {
        return Outcome::failure(transportError(sent.error()));
    }
    return validationAnswer(sent.value());
}

Result<void, ProActionError> OpenAICompatibleTextAIService::validationAnswer(
    const HttpClient::Response& response)
{
    using Outcome = Result<void, ProActionError>;
    // Only the status matters here; a 2xx body is never read.
    if (response.status < 200 || response.status > 299) {
        return Outcome::failure(error(ProActionError::Kind::upstream,
            envelopeMessage(response.body)
                .value_or(
                    QStringLiteral("AI validation failed with status %1.").arg(response.status))));
    }
    return Outcome::success();
}
