/*
 * Runs OpenAICompatibleTextAIService and AIConnectionValidator against a LoopbackHttpServer on the
 * loopback address that records every request and answers each path as told. The fixture points
 * the settings store at the server's /v1 path with a model and key; tests change the store after
 * the service exists, and the service acts on those changes, so it reads settings when called. The
 * tests cover the exact request sent, how each kind of reply maps to a value or an error kind and
 * text, settings refused before any request, redirects to another host, compressed and oversized
 * replies, memory given back, and time-outs. The validator runs its check asynchronously, so its
 * tests wait on isTesting() and read statusMessage().
 */
#include "Pro/AI/OpenAICompatibleTextAIService.h"

#include "Pro/AI/AIConnectionValidator.h"
#include "Pro/AI/RewriteTextAction.h"
#include "Pro/AI/SummarizeTextAction.h"
#include "Pro/AI/TranslateTextAction.h"
#include "Pro/ProActionPool.h"
#include "Support/Deflate.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/PeakMemory.h"
#include "Support/ProSettingsFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = ProActionError::Kind;
using Response = LoopbackHttpServer::Response;

// Wraps raw JSON for the content value in a minimal completion with one choice, so
// completion(R"("ok")") yields a reply whose message content is "ok" and completion("null") one
// whose content is null.
QByteArray completion(const QByteArray& contentJson)
{
    return R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":)"
        + contentJson + R"(}}],"usage":{}})";
}

// Members are built in order, server, then settings, then service; the constructor body runs last,
// so the service exists before the URL, model and key are set.
class AIServiceTest : public ::testing::Test
{
protected:
    AIServiceTest()
    {
        settings.store.setProAIBaseURL(server.origin() + QStringLiteral("/v1"));
        settings.store.setProAIModel(QStringLiteral("test-model"));
        settings.store.setProAIAPIKey(QStringLiteral("k1"));
    }

    // A second service on the same settings with only the idle time-out changed.
    OpenAICompatibleTextAIService serviceWithTimeout(int ms)
    {
        return OpenAICompatibleTextAIService(
            settings.snapshot, OpenAICompatibleTextAIService::Options { .idleTimeoutMs = ms });
    }

    LoopbackHttpServer server;
    ProSettingsFixture settings;
    OpenAICompatibleTextAIService service { settings.snapshot };
};

TEST_F(AIServiceTest, ACompletionGoesOutExactlyAsTheEndpointExpects)
{
    // Surrounding whitespace and trailing slashes are trimmed, so "  <origin>/v1///  " still posts
    // to /v1/chat/completions, as checked below.
    settings.store.setProAIBaseURL(
        QStringLiteral("  ") + server.origin() + QStringLiteral("/v1///  "));
    settings.store.setProAIModel(QStringLiteral(" test-model\n"));
    settings.store.setProAIAPIKey(QStringLiteral("  k1 "));
    server.respond("/v1/chat/completions", { 200, completion(R"("  Bonjour\n")"), {}, false });

    // Both the input and the answer are trimmed: the user message becomes Hello "you" / me and "
    // Bonjour\n" becomes Bonjour.
    const auto answer = service.translate(
        QStringLiteral("\n  Hello \"you\" / me  \t"), QStringLiteral("Simplified Chinese"));

    ASSERT_TRUE(answer.ok()) << answer.error().description.toStdString();
    EXPECT_EQ(answer.value(), QStringLiteral("Bonjour"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const auto& request = requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer k1");
    // Byte for byte: model, messages, then temperature 0.2, with the quote escaped as \" and the
    // slash as \/ in the JSON.
    EXPECT_EQ(request.body,
        R"({"model":"test-model","messages":[{"role":"system","content":"You are a precise )"
        R"(translation assistant. Translate the user's clipboard text into Simplified Chinese. )"
        R"(Preserve meaning, tone, structure, lists, and line breaks when possible. Return only )"
        R"(the translated text."},{"role":"user","content":"Hello \"you\" \/ me"}],)"
        R"("temperature":0.2})");
}

TEST_F(AIServiceTest, ABlankKeySendsNoAuthorizationAndTheCheckIsABareGet)
{
    // A whitespace-only key counts as no key, so no Authorization header goes out.
    settings.store.setProAIAPIKey(QStringLiteral("   "));
    // The check only needs a successful status; its body is not parsed, so text that is not JSON
    // still passes.
    server.respond("/v1/models", { 200, "this is not even JSON", {}, false });
    server.respond("/v1/chat/completions", { 200, completion(R"("ok")"), {}, false });

    const auto checked = service.validateConnection();
    const auto rewritten = service.rewrite(QStringLiteral("text"));

    EXPECT_TRUE(checked.ok()) << checked.error().description.toStdString();
    ASSERT_TRUE(rewritten.ok());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/v1/models");
    // The check is a bare GET: no Content-Type and an empty body.
    EXPECT_FALSE(requests[0].hasHeader("Content-Type"));
    EXPECT_TRUE(requests[0].body.isEmpty());
    for (const auto& request : requests)
        EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_TRUE(requests[1].body.contains(OpenAICompatibleTextAIService::rewritePrompt().toUtf8()));
}

TEST_F(AIServiceTest, EveryAnswerOfTheEndpointMapsToItsResultOrError)
{
    // Rows show that an error envelope's message is used as it stands even when empty, that a
    // non-2xx reply without one is worded by its status, that a 2xx reply which is not JSON or has
    // choices of the wrong shape is a decoding error, and that a reply that never comes ends at
    // the idle time-out as a transport error; a null text only requires a non-empty description,
    // and kind is ignored on the success row.
    const struct
    {
        const char* label;
        Response response;
        std::optional<QString> answer; // absent: the call fails
        Kind kind;
        const char* text; // the exact error text; null where the network layer words it
    } table[] = {
        { "good answer", { 200, completion(R"("  hi there\n")"), {}, false },
            QStringLiteral("hi there"), Kind::upstream, nullptr },
        { "no choices", { 200, R"({"choices":[]})", {}, false }, std::nullopt,
            Kind::invalidResponse, "AI returned an invalid response." },
        { "null content", { 200, completion("null"), {}, false }, std::nullopt,
            Kind::invalidResponse, "AI returned an invalid response." },
        { "blank content", { 200, completion(R"(" \n ")"), {}, false }, std::nullopt,
            Kind::invalidResponse, "AI returned an invalid response." },
        { "error envelope", { 401, R"({"error":{"message":"Bad key","type":"auth"}})", {}, false },
            std::nullopt, Kind::upstream, "Bad key" },
        { "empty envelope message", { 400, R"({"error":{"message":""}})", {}, false }, std::nullopt,
            Kind::upstream, "" },
        { "HTML error page", { 500, "<html><body>Oops</body></html>", {}, false }, std::nullopt,
            Kind::upstream, "AI request failed with status 500." },
        { "2xx that is not JSON", { 200, "<html>hello</html>", {}, false }, std::nullopt,
            Kind::decoding, nullptr },
        { "choices of the wrong shape", { 200, R"({"choices":[{"text":"hi"}]})", {}, false },
            std::nullopt, Kind::decoding, nullptr },
        { "a body past the cap",
            { 200, QByteArray(HttpClient::maxBodyBytes + 1024, 'x'), {}, false }, std::nullopt,
            Kind::invalidResponse, nullptr },
        { "never answers", { 200, {}, {}, true }, std::nullopt, Kind::transport, nullptr },
    };
    // A 500 ms idle time-out keeps the never-answering row short.
    const auto quick = serviceWithTimeout(500);
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        // Each round replaces the answer for this path, so every row meets only its own reply.
        server.respond("/v1/chat/completions", row.response);

        const auto answer = quick.summarize(QStringLiteral("Some text."));

        if (row.answer) {
            ASSERT_TRUE(answer.ok()) << answer.error().description.toStdString();
            EXPECT_EQ(answer.value(), *row.answer);
            continue;
        }
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().kind, row.kind) << answer.error().description.toStdString();
        if (row.text) {
            EXPECT_EQ(answer.error().description, QString::fromUtf8(row.text));
        } else {
            EXPECT_FALSE(answer.error().description.isEmpty());
        }
    }
}

TEST_F(AIServiceTest, TheConnectionCheckReportsTheServersVerdict)
{
    const struct
    {
        Response response;
        const char* error; // null: success
    } table[] = {
        { { 204, {}, {}, false }, nullptr },
        { { 404, "not here", {}, false }, "AI validation failed with status 404." },
        { { 401, R"({"error":{"message":"nope"}})", {}, false }, "nope" },
    };
    for (const auto& row : table) {
        server.respond("/v1/models", row.response);
        const auto checked = service.validateConnection();
        if (!row.error) {
            EXPECT_TRUE(checked.ok());
        } else {
            ASSERT_FALSE(checked.ok());
            EXPECT_EQ(checked.error().description, QString::fromUtf8(row.error));
        }
    }
}

TEST_F(AIServiceTest, BadSettingsAndBlankInputFailBeforeAnyRequest)
{
    // Rows are checked in order of what fails first: with both base URL and model blank the URL is
    // reported; schemes such as file and ftp and text that is no URL are invalid; a key holding CR
    // LF is refused and its text never appears in the error; blank input is refused even with good
    // settings.
    const struct
    {
        const char* label;
        QString baseURL, model, key, input;
        Kind kind;
        const char* text;
    } table[] = {
        { "blank base URL first", " ", " ", "k", "x", Kind::missingBaseURL,
            "AI base URL is not configured. Open Settings and add your OpenAI-compatible "
            "endpoint." },
        { "blank model", "http://127.0.0.1:9", "\n", "k", "x", Kind::missingModel,
            "AI model is not configured. Open Settings and choose a model." },
        { "not http", "file:///etc", "m", "k", "x", Kind::invalidBaseURL,
            "AI base URL is invalid." },
        { "ftp", "ftp://127.0.0.1/v1", "m", "k", "x", Kind::invalidBaseURL,
            "AI base URL is invalid." },
        { "no URL at all", "just words", "m", "k", "x", Kind::invalidBaseURL,
            "AI base URL is invalid." },
        { "a key with a line break", server.origin(), "m", "sk-1\r\nX-Injected: 1", "x",
            Kind::invalidAPIKey, nullptr },
        { "blank input", server.origin(), "m", "k", " \n\t ", Kind::emptyInput,
            "No text available for AI processing." },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        settings.store.setProAIBaseURL(row.baseURL);
        settings.store.setProAIModel(row.model);
        settings.store.setProAIAPIKey(row.key);

        const auto answer = service.rewrite(row.input);

        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().kind, row.kind);
        if (row.text) {
            EXPECT_EQ(answer.error().description, QString::fromUtf8(row.text));
        }
        EXPECT_FALSE(answer.error().description.contains(QStringLiteral("sk-1")));
    }
    // None of these reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AIServiceTest, ARefusedConnectionKeepsTheNetworkLayersText)
{
    // The port comes from a server destroyed at the end of the block, so nothing listens there and
    // the connection is refused.
    quint16 closedPort = 0;
    {
        LoopbackHttpServer gone;
        closedPort = gone.port();
    }
    settings.store.setProAIBaseURL(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort));

    const auto answer = service.rewrite(QStringLiteral("text"));

    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, Kind::transport);
    EXPECT_TRUE(answer.error().description.contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << answer.error().description.toStdString();
}

TEST_F(AIServiceTest, TheKeyIsNotSentToAnotherHostAfterARedirect)
{
    // A second server on another loopback address; port 0 means it could not listen there, and the
    // test is skipped.
    LoopbackHttpServer other(QHostAddress(QStringLiteral("127.0.0.2")));
    if (other.port() == 0)
        GTEST_SKIP() << "no second loopback address here";
    other.respond("/elsewhere/chat/completions", { 200, completion(R"("moved")"), {}, false });
    // A 307 to another host: the client follows it with the same method and body but leaves out
    // the Authorization header there.
    server.respond("/v1/chat/completions",
        { 307, {}, { { "Location", other.origin().toUtf8() + "/elsewhere/chat/completions" } },
            false });

    const auto answer = service.rewrite(QStringLiteral("text"));

    ASSERT_TRUE(answer.ok()) << answer.error().description.toStdString();
    EXPECT_EQ(answer.value(), QStringLiteral("moved"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("Authorization"), "Bearer k1");
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests().first().hasHeader("Authorization"));
    EXPECT_EQ(other.requests().first().method, "POST") << "307 keeps the method and body";
    EXPECT_EQ(other.requests().first().body, server.requests().first().body);
}

TEST_F(AIServiceTest, TheActionsOnThePoolSendTheirPromptAndReportTheirKind)
{
    // With this locale list first in line, the auto-detect target resolves to Traditional Chinese,
    // as the metadata below shows; the base URL has no /v1, so completions go to
    // /chat/completions.
    ProSettingsFixture taiwan({ QStringLiteral("zh-Hant-TW"), QStringLiteral("en-US") });
    taiwan.store.setProAIBaseURL(server.origin());
    taiwan.store.setProAIModel(QStringLiteral("m"));
    taiwan.store.setProTranslationTarget(TranslationLanguage::autoDetect);
    auto ai = std::make_shared<OpenAICompatibleTextAIService>(taiwan.snapshot);
    const TranslateTextAction translate(ai, taiwan.snapshot);
    const RewriteTextAction rewrite(ai);
    const SummarizeTextAction summarize(ai);
    server.respond("/chat/completions", { 200, completion(R"("  answer ")"), {}, false });
    ProActionPool pool;

    ProActionContext context;
    context.inputText = QStringLiteral("  source text ");
    // Runs the action on the pool and blocks in result(), so capturing by reference outlives the
    // task.
    const auto run = [&](const ProAction& action, const ProActionContext& given) {
        return pool.run([&] { return action.run(given); }).result();
    };

    const auto translated = run(translate, context);
    // The target is changed after the action was built, and the next run uses German, so the
    // action reads it on each run.
    taiwan.store.setProTranslationTarget(TranslationLanguage::german);
    const auto german = run(translate, context);
    const auto rewritten = run(rewrite, context);
    const auto summarized = run(summarize, context);

    ASSERT_TRUE(translated.ok() && german.ok() && rewritten.ok() && summarized.ok());
    EXPECT_EQ(translated.value().text, QStringLiteral("answer"));
    EXPECT_EQ(translated.value().metadata,
        (QMap<QString, QString> {
            { "action", "translateText" }, { "targetLanguage", "Traditional Chinese" } }));
    EXPECT_EQ(
        german.value().metadata.value(QStringLiteral("targetLanguage")), QStringLiteral("German"));
    EXPECT_EQ(rewritten.value().metadata, (QMap<QString, QString> { { "action", "rewriteText" } }));
    EXPECT_EQ(
        summarized.value().metadata, (QMap<QString, QString> { { "action", "summarizeText" } }));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_TRUE(requests[0].body.contains("into Traditional Chinese. Preserve"));
    EXPECT_TRUE(requests[1].body.contains("into German. Preserve"));
    EXPECT_TRUE(requests[2].body.contains(OpenAICompatibleTextAIService::rewritePrompt().toUtf8()));
    EXPECT_TRUE(
        requests[3].body.contains(OpenAICompatibleTextAIService::summarizePrompt().toUtf8()));
    for (const auto& request : requests)
        EXPECT_TRUE(request.body.contains(R"({"role":"user","content":"source text"})"));

    // No text, or only an image: the service refuses before sending anything.
    ProActionContext imageOnly;
    // Image data without text counts as empty input; the six refused runs send nothing, so the
    // count stays at 4.
    imageOnly.inputImageData = QByteArray("png");
    for (const ProAction* action :
        std::initializer_list<const ProAction*> { &translate, &rewrite, &summarize }) {
        for (const auto& given : { ProActionContext(), imageOnly }) {
            const auto outcome = run(*action, given);
            ASSERT_FALSE(outcome.ok());
            EXPECT_EQ(outcome.error().kind, Kind::emptyInput);
        }
    }
    EXPECT_EQ(server.requests().size(), 4);
}

// An answer counts only when it came whole: the Test button and the actions report an endpoint
// that stops in the middle as a failure with its reason, never the part that arrived.
TEST_F(AIServiceTest, AnAnswerThatStopsBeforeItsEndIsAFailureWithItsReason)
{
    const QByteArray whole = completion(R"("all of it")");
    // Window bits of 31 select the gzip wrapper in zlib.
    const QByteArray gzipped = deflated(whole, 31);
    const struct
    {
        const char* label;
        Response response;
        // A 1000 ms idle time-out gives the "within 1 seconds" wording; the rows that close early
        // show the reply announcing 1000 bytes and sending 20.
        const char* text; // what the reason says, in part
    } table[] = {
        { "headers, then silence", { 200, {}, {}, false, 0, 1000, true },
            "nothing more of it came within 1 seconds" },
        { "a short body, then silence", { 200, whole.left(20), {}, false, 0, 1000, true },
            "nothing more of it came within 1 seconds" },
        { "a short body, then the connection closes",
            { 200, whole.left(20), {}, false, 0, 1000, false },
            "The answer ended after 20 of its 1000 bytes." },
        { "a gzip stream cut off where its length says it ends",
            { 200, gzipped.left(gzipped.size() / 2), { { "Content-Encoding", "gzip" } }, false },
            "The answer's gzip encoding is damaged or cut off." },
        { "an encoding no endpoint needs", { 200, whole, { { "Content-Encoding", "br" } }, false },
            "cannot read (br)" },
    };
    // Service and validator share the 1000 ms idle time-out, so both stop on the same condition
    // and the validator's message is the prefix plus the service's description.
    const auto quick = serviceWithTimeout(1000);
    AIConnectionValidator validator(
        settings.snapshot, OpenAICompatibleTextAIService::Options { .idleTimeoutMs = 1000 });
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        server.respond("/v1/chat/completions", row.response);
        // The validator's GET meets the same broken reply as the completion.
        server.respond("/v1/models", row.response);

        const auto answer = quick.summarize(QStringLiteral("Some text."));
        validator.testConnection();
        // The validator works asynchronously, so the loop runs for up to 30 s until it finishes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !validator.isTesting(); }, 30000));

        ASSERT_FALSE(answer.ok()) << "took in: " << answer.value().toStdString();
        EXPECT_EQ(answer.error().kind, Kind::transport);
        EXPECT_TRUE(answer.error().description.contains(QLatin1String(row.text)))
            << answer.error().description.toStdString();
        EXPECT_EQ(validator.statusMessage(),
            QStringLiteral("AI connection failed: ") + answer.error().description);
    }
}

// Encoded answers are read, and bounded once decoded: a quarter of a megabyte of gzip that
// inflates to 256 MiB is refused when it passes 8 MiB, at once and without holding it.
TEST_F(AIServiceTest, AnEncodedAnswerIsReadAndBoundedOnceDecoded)
{
    server.respond("/v1/chat/completions",
        { 200, deflated(completion(R"("from gzip")"), 31), { { "Content-Encoding", "gzip" } },
            false });
    const auto gzipped = service.rewrite(QStringLiteral("text"));
    ASSERT_TRUE(gzipped.ok()) << gzipped.error().description.toStdString();
    EXPECT_EQ(gzipped.value(), QStringLiteral("from gzip"));
    // Both encodings are advertised in each request.
    EXPECT_EQ(server.requests().last().header("Accept-Encoding"), "gzip, deflate");

    server.respond("/v1/chat/completions",
        { 200, deflated(completion(R"("from deflate")")), { { "Content-Encoding", "deflate" } },
            false });
    const auto deflatedAnswer = service.rewrite(QStringLiteral("text"));
    ASSERT_TRUE(deflatedAnswer.ok()) << deflatedAnswer.error().description.toStdString();
    EXPECT_EQ(deflatedAnswer.value(), QStringLiteral("from deflate"));

    // 256 << 20 = 268,435,456 spaces, compressed at the best level with the gzip wrapper; under 1
    // MiB is sent, but it decodes past the 8 MiB limit.
    const Response bomb { 200, deflatedRun(' ', qint64(256) << 20, Z_BEST_COMPRESSION, 31),
        { { "Content-Encoding", "gzip" } }, false };
    ASSERT_LT(bomb.body.size(), 1 << 20);
    server.respond("/v1/chat/completions", bomb);
    server.respond("/v1/models", bomb);
    // Resident memory is taken before both refusals; growth must stay under 64 MiB, far below the
    // 256 MiB the reply would inflate to.
    const qint64 residentBefore = peakmemory::residentKiB();
    // Refused when it got there, not at a time-out, as the reason says.
    const auto answer = service.rewrite(QStringLiteral("text"));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, Kind::invalidResponse);
    EXPECT_EQ(answer.error().description, QStringLiteral("The answer is larger than 8 MiB."));

    AIConnectionValidator validator(settings.snapshot);
    validator.testConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !validator.isTesting(); }, 30000));
    EXPECT_EQ(validator.statusMessage(),
        QStringLiteral("AI connection failed: The answer is larger than 8 MiB."));
    EXPECT_LT(peakmemory::residentKiB() - residentBefore, 64 * 1024)
        << "what the refused answer held is let go";
}

// An endpoint that sends chunks as fast as they are taken in is refused at 8 MiB each time, and
// what each refused answer held is given back: six of them leave the program as large as it was.
TEST_F(AIServiceTest, RefusedEndlessAnswersLeaveNoMemoryBehind)
{
    // A first successful call puts whatever a first request allocates into the baseline.
    server.respond("/v1/chat/completions", { 200, completion(R"("warm")"), {}, false });
    ASSERT_TRUE(service.rewrite(QStringLiteral("text")).ok());
    const qint64 residentBefore = peakmemory::residentKiB();
    ASSERT_GT(residentBefore, 0);

    // All other fields keep their defaults; only the endless flag is set.
    Response endless;
    endless.endlessChunks = true;
    server.respond("/v1/chat/completions", endless);
    // Six refusals at 8 MiB each would add 48 MiB if none were given back, which is the bound
    // checked at the end.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const auto answer = service.rewrite(QStringLiteral("text"));
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error().kind, Kind::invalidResponse);
        EXPECT_EQ(answer.error().description, QStringLiteral("The answer is larger than 8 MiB."));
    }
    const qint64 grownKiB = peakmemory::residentKiB() - residentBefore;
    EXPECT_LT(grownKiB, 48 * 1024) << "grew by " << grownKiB / 1024 << " MiB";
}

class AIConnectionValidatorTest : public AIServiceTest
{
protected:
    // Declared in the derived fixture, so it is built after the settings it reads.
    AIConnectionValidator validator { settings.snapshot };
};

TEST_F(AIConnectionValidatorTest, PublishesTheResultBeforeTheTestEndsAndIgnoresASecondPress)
{
    server.respond("/v1/models", { 200, "[]", {}, false });
    QList<QString> events;
    QObject::connect(
        &validator, &AIConnectionValidator::statusMessageChanged, [&](const auto& message) {
            events.append(QStringLiteral("message:") + message.value_or("-"));
        });
    QObject::connect(&validator, &AIConnectionValidator::isTestingChanged,
        [&](bool testing) { events.append(testing ? "testing" : "idle"); });

    // The second press comes while the first check runs and is ignored; only one request reaches
    // the server.
    validator.testConnection();
    validator.testConnection();
    EXPECT_TRUE(validator.isTesting());
    // Starting a check clears the message at once; the events show that clear, then the result,
    // and only then the switch back to idle.
    EXPECT_EQ(validator.statusMessage(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !validator.isTesting(); }, 30000));

    EXPECT_EQ(validator.statusMessage(), QStringLiteral("AI connection OK."));
    EXPECT_EQ(
        events, (QList<QString> { "testing", "message:-", "message:AI connection OK.", "idle" }));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(AIConnectionValidatorTest, AFailureIsShownBehindItsPrefixAndANewTestClearsIt)
{
    // An empty base URL fails before any request, yet the result still arrives asynchronously.
    settings.store.setProAIBaseURL(QString());
    validator.testConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !validator.isTesting(); }, 30000));
    EXPECT_EQ(validator.statusMessage(),
        QStringLiteral("AI connection failed: AI base URL is not configured. Open Settings and add "
                       "your OpenAI-compatible endpoint."));

    settings.store.setProAIBaseURL(server.origin());
    // The base URL now lacks /v1, so the check goes to /models.
    server.respond("/models", { 401, R"({"error":{"message":"nope"}})", {}, false });
    validator.testConnection();
    // A new check clears the previous failure at once.
    EXPECT_EQ(validator.statusMessage(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !validator.isTesting(); }, 30000));
    EXPECT_EQ(validator.statusMessage(), QStringLiteral("AI connection failed: nope"));

    // Nothing is cached: the next test sees the server's new answer.
    server.respond("/models", { 200, {}, {}, false });
    validator.testConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !validator.isTesting(); }, 30000));
    EXPECT_EQ(validator.statusMessage(), QStringLiteral("AI connection OK."));
}

// Closing the program while the endpoint stays silent: the check is ended, not waited out.
// The time-out is longer than the test may run, so waiting for it fails the test.
TEST_F(AIServiceTest, ClosingEndsACheckThatWaitsOnASilentEndpoint)
{
    // This endpoint never answers, and the idle time-out is an hour.
    server.respond("/v1/models", { 200, {}, {}, true });
    auto validator = std::make_unique<AIConnectionValidator>(
        settings.snapshot, OpenAICompatibleTextAIService::Options { .idleTimeoutMs = 3'600'000 });
    validator->testConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 30000));
    // Destroying the validator while its request waits must end the check; no second request is
    // made.
    validator.reset();
    EXPECT_EQ(server.requests().size(), 1);
}

// An endpoint that sends its headers and then one byte a second is never idle: only the
// deadline for the whole exchange ends the Test button's check, with the time-out text.
TEST_F(AIServiceTest, TheTestButtonEndsAtTheDeadlineOnATricklingEndpoint)
{
    // A thousand bytes at the pace described above keep the connection busy far past the deadline,
    // so the idle time-out never fires.
    server.respond("/v1/models", { 200, QByteArray(1000, ' '), {}, false, 1000 });
    AIConnectionValidator validator(
        settings.snapshot, OpenAICompatibleTextAIService::Options { .deadlineMs = 3000 });
    QElapsedTimer clock;
    clock.start();
    validator.testConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !validator.isTesting(); }, 60000));
    // Not before the deadline; that the deadline and not the trickle (a thousand seconds long)
    // ended it, the message says.
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_EQ(validator.statusMessage(),
        QStringLiteral("AI connection failed: The request timed out: no complete answer within 3 "
                       "seconds."));

    // The same validator then reaches an endpoint that answers.
    server.respond("/v1/models", { 200, {}, {}, false });
    // After a deadline failure the same validator starts afresh and succeeds.
    validator.testConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !validator.isTesting(); }, 30000));
    EXPECT_EQ(validator.statusMessage(), QStringLiteral("AI connection OK."));
}

} // namespace
