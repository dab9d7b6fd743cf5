#pragma once

#include "Pro/ProAction.h"

#include <memory>

class TextAIService;

// Rewrites the context's text through the AI service. Only inputText is read; blank text fails
// with the service's empty-input error and sends nothing.
// Result: the service's answer and {"action": "rewriteText"}.
class RewriteTextAction : public ProAction
{
public:
    explicit RewriteTextAction(std::shared_ptr<const TextAIService> service);

    ProActionKind kind() const override { return ProActionKind::rewriteText; }
    ProActionOutcome run(const ProActionContext& context) const override;

private:
    std::shared_ptr<const TextAIService> m_service;
};
