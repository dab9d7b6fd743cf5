#pragma once

#include "Pro/ProActionError.h"
#include "Utils/Result.h"

#include <QString>

using TextAIOutcome = Result<QString, ProActionError>;

// The AI text service the AI actions work through. Every operation blocks until it has an
// answer and is called on a worker, never on the GUI thread; implementations keep no mutable
// state, so several calls may run at once.
class TextAIService
{
public:
    virtual ~TextAIService() = default;

    virtual TextAIOutcome rewrite(const QString& text) const = 0;
    virtual TextAIOutcome summarize(const QString& text) const = 0;
    // `targetLanguage` is a display name such as "Simplified Chinese".
    virtual TextAIOutcome translate(const QString& text, const QString& targetLanguage) const = 0;

    // The failure for input that is blank after trimming; no request is made for it.
    static ProActionError emptyInputError()
    {
        return { ProActionError::Kind::emptyInput,
            QStringLiteral("No text available for AI processing.") };
    }
};
