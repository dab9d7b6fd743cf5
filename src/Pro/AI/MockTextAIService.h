#pragma once

#include "Pro/AI/TextAIService.h"

// Answers offline with fixed, marked texts built from the input; translates nothing. Blank input
// fails with the empty-input error like the real service.
//
//     rewrite    "[AI Rewrite · Mock]\n\n" + the non-blank lines, trimmed, one per line
//     summarize  "[AI Summary · Mock]\n\n" + "- " + each of the first three sentences
//     translate  "[AI Translate · Mock → <target>]\n\n" + the text
class MockTextAIService : public TextAIService
{
public:
    TextAIOutcome rewrite(const QString& text) const override;
    TextAIOutcome summarize(const QString& text) const override;
    TextAIOutcome translate(const QString& text, const QString& targetLanguage) const override;
};
