/*
 * Resolves the translation target from the current settings, asks the AI service to translate the
 * trimmed input into it, and returns the answer tagged with the target's display name.
 */
#include "Pro/AI/TranslateTextAction.h"

#include "Pro/AI/TextAIService.h"
#include "Pro/TranslationLanguageResolver.h"
#include "Settings/SettingsSnapshotPublisher.h"

TranslateTextAction::TranslateTextAction(
    std::shared_ptr<const TextAIService> service, const SettingsSnapshotPublisher& settings)
    : m_service(std::move(service))
    , m_settings(settings)
{ }

ProActionOutcome TranslateTextAction::run(const ProActionContext& context) const
{
    const QString input = context.inputText.value_or(QString()).trimmed();
    const auto settings = m_settings.current();
    TranslationLanguage target = settings->proTranslationTarget;
    // The automatic setting takes a target derived from the user's preferred languages; an
    // explicit target is used as it stands.
    if (target == TranslationLanguage::autoDetect) {
        target = TranslationLanguageResolver::defaultTargetLanguage(settings->preferredLanguages);
    }
    const QString targetName = displayName(target);

    // Blank input still reaches the service, whose shown implementations fail it with the
    // empty-input error before any request.
    const TextAIOutcome answer = m_service->translate(input, targetName);
    if (!answer) {
        return ProActionOutcome::failure(answer.error());
    }
    ProActionResult result = ProActionResult::produced(kind(), answer.value());
    // The same display name sent to the service is recorded, so the metadata matches the language
    // actually requested.
    result.metadata.insert(QStringLiteral("targetLanguage"), targetName);
    return result;
}
