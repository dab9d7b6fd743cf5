/*
 * Wraps two services. Each of the three requests goes to the primary first, and only a failed
 * outcome is logged under the clipboard category and repeated on the fallback, whose outcome is
 * returned as it is.
 */
#include "Pro/AI/FallbackTextAIService.h"

#include "Utils/AppLog.h"

FallbackTextAIService::FallbackTextAIService(
    std::shared_ptr<const TextAIService> primary, std::shared_ptr<const TextAIService> fallback)
    : m_primary(std::move(primary))
    , m_fallback(std::move(fallback))
{ }

template<typename Call>
TextAIOutcome FallbackTextAIService::withFallback(const char* logFormat, Call call) const
{
    // Both pointers are dereferenced without checks, so both must be non-null.
    TextAIOutcome answer = call(*m_primary);
    if (answer) {
        return answer;
    }
    // logFormat must hold exactly one %s, which receives the primary's error description.
    qCCritical(AppLog::clipboard(), logFormat, qUtf8Printable(answer.error().description));
    return call(*m_fallback);
}

TextAIOutcome FallbackTextAIService::rewrite(const QString& text) const
{
    // The lambda captures the arguments by reference; withFallback calls it at most twice before
    // it returns.
    return withFallback("AI rewrite primary failed: %s",
        [&](const TextAIService& service) { return service.rewrite(text); });
}

TextAIOutcome FallbackTextAIService::summarize(const QString& text) const
{
    return withFallback("AI summarize primary failed: %s",
        [&](const TextAIService& service) { return service.summarize(text); });
}

TextAIOutcome FallbackTextAIService::translate(
    const QString& text, const QString& targetLanguage) const
{
    return withFallback("AI translate primary failed: %s",
        [&](const TextAIService& service) { return service.translate(text, targetLanguage); });
}
