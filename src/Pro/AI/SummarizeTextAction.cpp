/*
 * Binds the base action to the service's summarize operation and its kind.
 */
#include "Pro/AI/SummarizeTextAction.h"

SummarizeTextAction::SummarizeTextAction(std::shared_ptr<const TextAIService> service)
    : TextAIAction(std::move(service), ProActionKind::summarizeText, &TextAIService::summarize)
{ }
