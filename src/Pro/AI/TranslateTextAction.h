#pragma once

#include "Pro/ProAction.h"

#include <memory>

class SettingsSnapshotPublisher;
class TextAIService;

// Translates the context's text through the AI service into the target setting's language (the
// automatic target resolved from the preferred languages). Only inputText is read; blank text
// fails with the service's empty-input error and sends nothing.
// Result: the service's answer and {"action": "translateText", "targetLanguage": <display name>}.
class TranslateTextAction : public ProAction
{
public:
    // The snapshot publisher must outlive the action.
    TranslateTextAction(
        std::shared_ptr<const TextAIService> service, const SettingsSnapshotPublisher& settings);

    ProActionKind kind() const override { return ProActionKind::translateText; }
    ProActionOutcome run(const ProActionContext& context) const override;

private:
    std::shared_ptr<const TextAIService> m_service;
    const SettingsSnapshotPublisher& m_settings;
};
