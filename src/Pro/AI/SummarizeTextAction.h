#pragma once

#include "Pro/AI/TextAIAction.h"

// Summarises the context's text through the AI service.
// Result: the service's answer and {"action": "summarizeText"}.
class SummarizeTextAction : public TextAIAction
{
public:
    explicit SummarizeTextAction(std::shared_ptr<const TextAIService> service);
};
