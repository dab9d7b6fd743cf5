/*
 * Tests the canned service that marks its texts and the fallback service that backs a failing
 * primary. The mock answers each call synchronously with a header naming the action and text built
 * from the trimmed input; blank input gets the shared empty-input error. FallbackTextAIService is
 * checked with a counting FailingService as primary: each failed primary call is logged once under
 * one category, and then the fallback's answer or error is returned. Log output is captured by
 * swapping the global Qt message handler for the length of the two calls.
 */
#include "Pro/AI/MockTextAIService.h"

#include "Pro/AI/FallbackTextAIService.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(MockTextAIServiceTest, AnswersWithMarkedTextsBuiltFromTheInput)
{
    const MockTextAIService mock;
    const QString rewrite = QStringLiteral("[AI Rewrite \u00b7 Mock]\n\n");
    const QString summary = QStringLiteral("[AI Summary \u00b7 Mock]\n\n");
    // Two hundred letters, a space and an e with a combining accent: one long run with no sentence
    // mark, which the summary must keep whole.
    const QString longLine = QString(200, QLatin1Char('w')) + QStringLiteral(" e\u0301");
    // Each row's call runs while the table is built, before any check; the rows show that rewrite
    // treats \r\n and U+2028 as line breaks and drops blank lines, that '.', '!', '?' and U+3002
    // end sentences with only the first three kept, that text with no mark becomes one line joined
    // by spaces, and that text of marks only is kept as it stands.
    const struct
    {
        const char* label;
        TextAIOutcome answer;
        QString expected;
    } table[] = {
        { "rewrite keeps the non-blank lines, trimmed",
            mock.rewrite(QStringLiteral("  a  \n\n  b  \r\n\u2028 c")),
            rewrite + QStringLiteral("a\nb\nc") },
        { "summary lists the first three sentences",
            mock.summarize(QStringLiteral("One. Two! Three? Four\u3002 Five.")),
            summary + QStringLiteral("- One\n- Two\n- Three") },
        { "summary of text without a sentence mark",
            mock.summarize(QStringLiteral("line one\nline two")),
            summary + QStringLiteral("- line one line two") },
        { "summary of sentence marks only", mock.summarize(QStringLiteral(" ... ")),
            summary + QStringLiteral("- ...") },
        { "summary without marks is never cut", mock.summarize(longLine),
            summary + QStringLiteral("- ") + longLine },
        { "translate names the target and keeps the text",
            mock.translate(QStringLiteral("  hi "), QStringLiteral("German")),
            QStringLiteral("[AI Translate \u00b7 Mock \u2192 German]\n\nhi") },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        ASSERT_TRUE(row.answer.ok());
        EXPECT_EQ(row.answer.value(), row.expected);
    }
    // Whitespace or empty input fails for all three operations with the one shared error, instead
    // of producing marked text.
    for (const auto& blank : { mock.rewrite(QStringLiteral(" \n")), mock.summarize(QString()),
             mock.translate(QStringLiteral("\t"), QStringLiteral("German")) }) {
        ASSERT_FALSE(blank.ok());
        EXPECT_EQ(blank.error(), TextAIService::emptyInputError());
    }
}

// A service that always fails with its own text and counts its calls.
class FailingService : public TextAIService
{
public:
    // Every call fails with an upstream error carrying the given text.
    explicit FailingService(QString text)
        : m_error { ProActionError::Kind::upstream, std::move(text) }
    { }
    TextAIOutcome rewrite(const QString&) const override { return fail(); }
    TextAIOutcome summarize(const QString&) const override { return fail(); }
    TextAIOutcome translate(const QString&, const QString&) const override { return fail(); }
    // Mutable so the const overrides can count; atomic so the count stays whole if calls come from
    // several threads.
    mutable std::atomic<int> calls = 0;

private:
    TextAIOutcome fail() const
    {
        ++calls;
        return TextAIOutcome::failure(m_error);
    }
    ProActionError m_error;
};

// Globals because a Qt message handler is a plain function pointer, so the captureless lambda
// below cannot hold state of its own.
QtMessageHandler g_previousHandler = nullptr;
QStringList g_logged;

TEST(FallbackTextAIServiceTest, AFailingPrimaryIsLoggedOnceAndTheFallbackAnswers)
{
    // One primary is shared by both services, so its count covers one call from each: 2.
    auto primary = std::make_shared<FailingService>(QStringLiteral("primary down"));
    const FallbackTextAIService withMock(primary, std::make_shared<MockTextAIService>());
    const FallbackTextAIService bothFailing(
        primary, std::make_shared<FailingService>(QStringLiteral("fallback down")));
    g_logged.clear();
    // Only messages of the service's logging category are kept; everything else is dropped while
    // the handler is installed.
    g_previousHandler = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (QLatin1String(context.category) == QLatin1String("Vellisent.clipboard"))
                g_logged.append(message);
        });

    const auto translated = withMock.translate(QStringLiteral("hi"), QStringLiteral("French"));
    const auto failed = bothFailing.summarize(QStringLiteral("hi"));
    // The previous handler is restored before any assertion, so a failing ASSERT cannot leave the
    // capture installed.
    qInstallMessageHandler(g_previousHandler);

    ASSERT_TRUE(translated.ok());
    EXPECT_EQ(translated.value(), QStringLiteral("[AI Translate \u00b7 Mock \u2192 French]\n\nhi"));
    ASSERT_FALSE(failed.ok());
    // When both fail, the fallback's error is what comes back; the primary's is only logged.
    EXPECT_EQ(failed.error().description, QStringLiteral("fallback down"));
    EXPECT_EQ(g_logged,
        (QStringList { QStringLiteral("AI translate primary failed: primary down"),
            QStringLiteral("AI summarize primary failed: primary down") }));
    // Each fallback service called the primary exactly once.
    EXPECT_EQ(primary->calls, 2);
}

} // namespace
