#pragma once

#include "Pro/AI/TextAIService.h"
#include "Pro/ProAction.h"

#include <memory>

// An action that hands the context's trimmed text to one operation of the AI service. Only
// inputText is read; blank text fails with the service's empty-input error and sends nothing.
// Result: the service's answer and {"action": <the kind>}.
class TextAIAction : public ProAction
{
public:
    ProActionKind kind() const override { return m_kind; }
    ProActionOutcome run(const ProActionContext& context) const override;

protected:
    using Operation = TextAIOutcome (TextAIService::*)(const QString& text) const;

    TextAIAction(
        std::shared_ptr<const TextAIService> service, ProActionKind kind, Operation operation);

private:
    std::shared_ptr<const TextAIService> m_service;
    ProActionKind m_kind;
    Operation m_operation;
};
