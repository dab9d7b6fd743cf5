#include "Pro/AI/SummarizeTextAction.h"

#include "Pro/AI/TextAIService.h"

SummarizeTextAction::SummarizeTextAction(std::shared_ptr<const TextAIService> service)
    : m_service(std::move(service))
{ }

ProActionOutcome SummarizeTextAction::run(const ProActionContext& context) const
{
    const TextAIOutcome answer
        = m_service->summarize(context.inputText.value_or(QString()).trimmed());
    if (!answer) {
        return ProActionOutcome::failure(answer.error());
    }
    ProActionResult result;
    result.text = answer.value();
    result.metadata.insert(QStringLiteral("action"), rawValue(kind()));
    return result;
}
