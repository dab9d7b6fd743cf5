#pragma once

#include "Platform/ClipboardSource.h"

#include <QMimeData>

#include <functional>
#include <memory>

// The desktop's CLIPBOARD selection as the monitor and the paste path use it.
class Clipboard
{
public:
    using ReadWork = std::function<void(const ClipboardSource&)>;

    virtual ~Clipboard() = default;

    // A counter that moves on every change of the clipboard's owner or content, including this
    // program's own writes, which are counted before setContent() returns. Reading it never
    // fetches clipboard data.
    virtual quint64 changeCount() const = 0;

    // Replaces the clipboard's content with the given representations and takes ownership of
    // the selection; null or empty content clears the clipboard. Served from the event loop.
    virtual void setContent(std::unique_ptr<QMimeData> content) = 0;

    // Runs `work` on a thread of the clipboard's own, with a source over the content of
    // whoever owns the clipboard then; returns at once and never waits for the owner. Works
    // run one after another. `work` hands its results back to the GUI thread itself.
    virtual void readContent(ReadWork work) = 0;
};
