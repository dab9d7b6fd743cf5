#pragma once

#include "Platform/Clipboard.h"
#include "Support/RunUntil.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Runs `work` through the clipboard's reader thread and waits for its result while the event
// loop keeps running (so this program can serve a selection it owns itself). Absent when the
// read did not finish within the timeout.
template<typename T>
std::optional<T> readThrough(
    Clipboard& clipboard, std::function<T(const ClipboardSource&)> work, int timeoutMs = 15000)
{
    struct Shared
    {
        std::atomic<bool> done = false;
        std::optional<T> value;
    };
    auto shared = std::make_shared<Shared>();
    clipboard.readContent([shared, work](const ClipboardSource& source) {
        shared->value = work(source);
        shared->done = true;
    });
    if (!runUntil([&] { return shared->done.load(); }, timeoutMs))
        return std::nullopt;
    return shared->value;
}
