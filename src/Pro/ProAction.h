#pragma once

#include "Pro/ProActionContext.h"
#include "Pro/ProActionError.h"
#include "Pro/ProActionKind.h"
#include "Pro/ProActionResult.h"
#include "Utils/Result.h"

using ProActionOutcome = Result<ProActionResult, ProActionError>;

// One operation on a clip: declares its kind and turns one input record into one result.
//
// run() blocks until the action is done and is called on a worker of the action pool, never on
// the GUI thread; several runs of one action may be in flight at once, so an action keeps no
// mutable state and reads settings only through the settings snapshot it was given.
class ProAction
{
public:
    virtual ~ProAction() = default;

    // Fixed at construction.
    virtual ProActionKind kind() const = 0;
    virtual ProActionOutcome run(const ProActionContext& context) const = 0;
};
