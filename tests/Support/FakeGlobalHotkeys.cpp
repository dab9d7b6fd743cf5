/*
 * Records each registration and unregistration call and keeps which id holds which combination. A
 * registration fails with the stored status when its combination is in the refused map.
 */
#include "Support/FakeGlobalHotkeys.h"

void FakeGlobalHotkeys::refuse(Combination combination, int status)
{
    m_refused[combination] = status;
}

void FakeGlobalHotkeys::accept(Combination combination)
{
    m_refused.erase(combination);
}

Result<void, int> FakeGlobalHotkeys::registerHotkey(
    quint32 id, quint32 keyCode, quint32 modifierFlags)
{
    const Combination combination { keyCode, modifierFlags };
    m_calls.push_back({ Call::Kind::registration, id, combination });
    // The id loses what it held before the refusal check runs, so a refused re-registration leaves
    // the id holding nothing, not its old combination.
    m_registered.erase(id);
    const auto refused = m_refused.find(combination);
    if (refused != m_refused.end())
        return Result<void, int>::failure(refused->second);
    m_registered[id] = combination;
    return Result<void, int>::success();
}

void FakeGlobalHotkeys::unregisterHotkey(quint32 id)
{
    m_calls.push_back({ Call::Kind::unregistration, id, {} });
    m_registered.erase(id);
}
