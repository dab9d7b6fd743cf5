/*
 * Binds the base action to the service's rewrite operation and its kind.
 */
#include "Pro/AI/RewriteTextAction.h"

RewriteTextAction::RewriteTextAction(std::shared_ptr<const TextAIService> service)
    : TextAIAction(std::move(service), ProActionKind::rewriteText, &TextAIService::rewrite)
{ }
