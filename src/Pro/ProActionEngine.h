#pragma once

#include "Pro/ProAction.h"

#include <QHash>
#include <QList>

#include <memory>
#include <vector>

// The one registry of actions: holds them by kind and runs a list of kinds in order, handing
// each action's text and image on to the next.
//
// The table is filled at construction and never changes, so any number of runs may proceed at
// once from different workers without a lock; each run keeps its working context and last
// result to itself. run() blocks for as long as the actions take: call it on the action pool.
class ProActionEngine
{
public:
    // The last action of a kind wins.
    explicit ProActionEngine(const std::vector<std::shared_ptr<const ProAction>>& actions);

    // Runs the registered action of each kind in list order (an unregistered kind is skipped).
    // A failing action ends the run with its own error; the rest do not run. Returns the last
    // action's result whole, or ProActionResult::start() when no action ran. The caller's
    // context is not changed.
    ProActionOutcome run(const QList<ProActionKind>& kinds, const ProActionContext& context) const;

    // The action registered for a kind, if any.
    std::shared_ptr<const ProAction> action(ProActionKind kind) const;

private:
    QHash<ProActionKind, std::shared_ptr<const ProAction>> m_actions;
};
