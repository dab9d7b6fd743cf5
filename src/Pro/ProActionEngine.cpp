/*
 * Registers actions by kind and runs a list of kinds as a chain over a private copy of the
 * context. Each action sees the text and image produced by the actions before it.
 */
#include "Pro/ProActionEngine.h"

ProActionEngine::ProActionEngine(const std::vector<std::shared_ptr<const ProAction>>& actions)
{
    for (const auto& action : actions) {
        m_actions.insert(action->kind(), action);
    }
}

ProActionOutcome ProActionEngine::run(
    const QList<ProActionKind>& kinds, const ProActionContext& context) const
{
    ProActionContext working = context;
    // Stays start() when every kind is unregistered or the list is empty.
    ProActionResult last = ProActionResult::start();
    for (const ProActionKind kind : kinds) {
        const auto action = m_actions.value(kind);
        if (!action) {
            continue;
        }
        ProActionOutcome outcome = action->run(working);
        if (!outcome.ok()) {
            return ProActionOutcome::failure(outcome.error());
        }
        last = std::move(outcome).value();
        // Only the fields an action set are carried on; a result without an image leaves the
        // earlier image as the next input.
        if (last.text) {
            working.inputText = last.text;
        }
        if (last.imageData) {
            working.inputImageData = last.imageData;
        }
    }
    return last;
}

std::shared_ptr<const ProAction> ProActionEngine::action(ProActionKind kind) const
{
    return m_actions.value(kind);
}
