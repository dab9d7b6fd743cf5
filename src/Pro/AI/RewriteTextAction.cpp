#include "Pro/AI/RewriteTextAction.h"

#include "Pro/AI/TextAIService.h"

RewriteTextAction::RewriteTextAction(std::shared_ptr<const TextAIService> service)
    : m_service(std::move(service))
{ }

ProActionOutcome RewriteTextAction::run(const ProActionContext& context) const
{
    const TextAIOutcome answer
        = m_service->rewrite(context.inputText.value_or(QString()).trimmed());
    if (!answer) {
        return ProActionOutcome::failure(answer.error());
    }
    ProActionResult result;
    result.text = answer.value();
    result.metadata.insert(QStringLiteral("action"), rawValue(kind()));
    return result;
}
