#pragma once

#include "Pro/ProBusyKind.h"

#include <functional>
#include <optional>

// Holds the program's busy state for as long as it lives: set on construction, cleared when
// it goes, whichever way the scope is left (a return, a failure, an exception, a run that was
// dropped). GUI thread only: made and destroyed where the busy state lives.
class ProBusyScope
{
public:
    using Setter = std::function<void(std::optional<ProBusyKind>)>;

    ProBusyScope(ProBusyKind kind, Setter setter)
        : m_setter(std::move(setter))
    {
        m_setter(kind);
    }
    ~ProBusyScope()
    {
        if (m_setter) {
            m_setter(std::nullopt);
        }
    }
    // Leaves the busy state as it is (for teardown, when nobody is left to show it).
    void release() { m_setter = nullptr; }

    ProBusyScope(const ProBusyScope&) = delete;
    ProBusyScope& operator=(const ProBusyScope&) = delete;

private:
    Setter m_setter;
};
