/*
 * Hands out translations that stay running and keeps each request with a guarded pointer to its
 * translation. finishLast and failLast emit on the newest translation only while it still exists.
 */
#include "Support/FakeSystemTranslator.h"

std::unique_ptr<SystemTranslation> FakeSystemTranslator::translate(
    const QString& text, const std::optional<QString>& sourceTag, const QString& targetTag)
{
    auto translation = std::make_unique<SystemTranslation>();
    requests.append({ text, sourceTag, targetTag, translation.get() });
    return translation;
}

void FakeSystemTranslator::finishLast(const QString& text)
{
    // Once the caller destroys the translation, the guarded pointer reads null and nothing is
    // emitted.
    if (!requests.isEmpty() && requests.last().translation)
        Q_EMIT requests.last().translation->finished(text);
}

void FakeSystemTranslator::failLast(const QString& message)
{
    if (!requests.isEmpty() && requests.last().translation)
        Q_EMIT requests.last().translation->failed(message);
}
