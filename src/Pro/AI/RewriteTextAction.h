#pragma once

#include "Pro/AI/TextAIAction.h"

// Rewrites the context's text through the AI service.
// Result: the service's answer and {"action": "rewriteText"}.
class RewriteTextAction : public TextAIAction
{
public:
    explicit RewriteTextAction(std::shared_ptr<const TextAIService> service);
};
