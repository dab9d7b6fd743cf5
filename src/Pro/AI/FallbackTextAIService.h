#pragma once

#include "Pro/AI/TextAIService.h"

#include <memory>

// Tries one service and, when it fails, logs the failure and answers with a second one; the
// second one's error is the caller's error.
class FallbackTextAIService : public TextAIService
{
public:
    FallbackTextAIService(std::shared_ptr<const TextAIService> primary,
        std::shared_ptr<const TextAIService> fallback);

    TextAIOutcome rewrite(const QString& text) const override;
    TextAIOutcome summarize(const QString& text) const override;
    TextAIOutcome translate(const QString& text, const QString& targetLanguage) const override;

private:
    template<typename Call> TextAIOutcome withFallback(const char* logFormat, Call call) const;

    std::shared_ptr<const TextAIService> m_primary;
    std::shared_ptr<const TextAIService> m_fallback;
};
