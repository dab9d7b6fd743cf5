#pragma once

#include "Platform/GlobalHotkeys.h"

#include <map>
#include <utility>
#include <vector>

// A hot-key service that refuses the combinations it is told to and reports presses on demand,
// for tests of the logic above the window system.
class FakeGlobalHotkeys : public GlobalHotkeys
{
    Q_OBJECT

public:
    struct Combination
    {
        quint32 keyCode = 0;
        quint32 modifierFlags = 0;
        auto operator<=>(const Combination&) const = default;
    };

    struct Call
    {
        enum class Kind { registration, unregistration };
        Kind kind = Kind::registration;
        quint32 id = 0;
        Combination combination; // empty for an unregistration
        bool operator==(const Call&) const = default;
    };

    using GlobalHotkeys::GlobalHotkeys;

    // From now on, registering the combination fails with the status.
    void refuse(Combination combination, int status = StatusAlreadyTaken);
    void accept(Combination combination);

    Result<void, int> registerHotkey(quint32 id, quint32 keyCode, quint32 modifierFlags) override;
    void unregisterHotkey(quint32 id) override;

    // As the window system would report a press of what id holds (even when it holds nothing).
    void press(quint32 id) { Q_EMIT pressed(id); }

    const std::map<quint32, Combination>& registered() const { return m_registered; }
    const std::vector<Call>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

private:
    std::map<Combination, int> m_refused;
    std::map<quint32, Combination> m_registered;
    std::vector<Call> m_calls;
};
