/*
 * A cancel flag that every copy of a RenderCancel shares through one atomic; the destroyed-signal
 * hook holds the shared flag itself, so it still works after this object is gone.
 */
#include "Render/RenderCancel.h"

#include <QObject>

RenderCancel::RenderCancel()
    : m_cancelled(std::make_shared<std::atomic<bool>>(false))
{ }

void RenderCancel::cancel() const
{
    m_cancelled->store(true, std::memory_order_relaxed);
}

bool RenderCancel::isCancelled() const
{
    return m_cancelled->load(std::memory_order_relaxed);
}

void RenderCancel::cancelWhenDestroyed(QObject* context) const
{
    if (!context)
        return;
    QObject::connect(context, &QObject::destroyed,
        [flag = m_cancelled] { flag->store(true, std::memory_order_relaxed); });
}
