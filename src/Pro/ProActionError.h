#pragma once

#include <QString>

// Why an action, the AI service, text recognition, screen capture or the vocabulary failed.
// `description` is the user-facing text, shown as it stands behind a prefix of the caller's
// ("Image OCR failed: ...") or recorded as a pipeline stage's message. `kind` lets callers
// and tests tell the failures apart without comparing texts.
struct ProActionError
{
    enum class Kind {
        // The AI service.
        emptyInput,
        missingBaseURL,
        missingModel,
        invalidBaseURL,
        invalidAPIKey,
        invalidResponse,
        upstream,
        transport,
        decoding,
        // Text recognition.
        invalidImage,
        recognizer,
        // Screen capture.
        screenshotCancelled,
        missingCaptureFile,
        screenshotTool,
        // Files the actions write.
        storage,
    };

    Kind kind;
    QString description;

    bool operator==(const ProActionError&) const = default;
};
