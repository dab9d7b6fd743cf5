#pragma once

#include "Pro/ProAction.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <utility>

// An action whose outcome a test scripts, for stages and runs that must meet a given result
// or a fault. Runs may come from several pool workers at once: every context it was handed is
// kept under a lock.
class ScriptedProAction : public ProAction
{
public:
    using Script = std::function<ProActionOutcome(const ProActionContext&)>;

    ScriptedProAction(ProActionKind kind, Script script)
        : m_kind(kind)
        , m_script(std::move(script))
    { }

    ProActionKind kind() const override { return m_kind; }
    ProActionOutcome run(const ProActionContext& context) const override
    {
        {
            const QMutexLocker locker(&m_mutex);
            m_seen.append(context);
        }
        return m_script(context);
    }

    QList<ProActionContext> seen() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_seen;
    }

    // A result carrying `text` and the action's name, as the real actions report it.
    static ProActionResult textResult(ProActionKind kind, std::optional<QString> text)
    {
        ProActionResult result;
        result.text = std::move(text);
        result.metadata.insert(QStringLiteral("action"), rawValue(kind));
        return result;
    }

private:
    ProActionKind m_kind;
    Script m_script;
    mutable QMutex m_mutex;
    mutable QList<ProActionContext> m_seen;
};
