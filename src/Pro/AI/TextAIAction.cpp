/*
 * Runs one AI service operation, picked at construction as a member-function pointer, on the
 * context's trimmed text and wraps the answer as this action's result.
 */
#include "Pro/AI/TextAIAction.h"

TextAIAction::TextAIAction(
    std::shared_ptr<const TextAIService> service, ProActionKind kind, Operation operation)
    : m_service(std::move(service))
    , m_kind(kind)
    , m_operation(operation)
{ }

ProActionOutcome TextAIAction::run(const ProActionContext& context) const
{
    // Calling through the stored pointer lets each subclass supply only its kind and operation.
    const TextAIOutcome answer
        = (m_service.get()->*m_operation)(context.inputText.value_or(QString()).trimmed());
    if (!answer) {
        return ProActionOutcome::failure(answer.error());
    }
    return ProActionResult::produced(m_kind, answer.value());
}
