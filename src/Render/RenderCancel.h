#pragma once

#include <atomic>
#include <memory>

class QObject;

// A flag that a request to the renderer watches: once set (from any thread), the request's
// renderer is killed and the request returns cancelled. Copies share the flag.
class RenderCancel
{
public:
    RenderCancel();

    void cancel() const;
    bool isCancelled() const;
    // Cancels when context is destroyed: a preview replaced because the selection moved on
    // takes its requests with it.
    void cancelWhenDestroyed(QObject* context) const;

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};
