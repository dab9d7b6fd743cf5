#pragma once

#include "Platform/ClipboardSource.h"

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Reads the CLIPBOARD selection of other X clients on a thread of its own, over an X connection
// of its own, speaking the selection protocol itself: TARGETS first, then only the formats the
// reader asks for, each by ConvertSelection into a property of a small unmapped window, read in
// chunks, INCR transfers included.
//
// Nothing here ever waits without a deadline: TARGETS is asked for once and waited for up to
// `targetsTimeoutMs`; a format request the owner does not answer within `requestTimeoutMs` counts
// as refused, and once `changeTimeoutMs` have passed since the targets came no further format is
// asked for (each counts as absent). A change of owner ends any wait at once. A transfer under way
// is never cut for taking long, however large it is and however loaded the machine: only silence
// ends it, when no new piece arrives for `silenceTimeoutMs`. A format larger than `maxFormatBytes`
// counts as absent too (with a log line). After any transfer that did not end cleanly the requestor
// window is replaced, so a late answer to it cannot be taken for the answer to the next request.
//
// XFixes tells the reader of every change of the selection's owner; one that arrives while a
// read runs marks the read as interrupted (ClipboardSource::ownerChanged), so the caller drops
// it rather than mixing the formats of two owners.
class X11ClipboardReader
{
public:
    using Work = std::function<void(const ClipboardSource&)>;

    struct Limits
    {
        int requestTimeoutMs = 1000;
        int changeTimeoutMs = 3000;
        int silenceTimeoutMs = 4000;
        // How long the owner may take to list its targets (a program offering a hundred
        // thousand of them takes seconds): asked for once per read, and waited for.
        int targetsTimeoutMs = 30000;
        qint64 maxFormatBytes = qint64(64) * 1024 * 1024;
    };

    // Connects to the X server named by $DISPLAY from the reader's thread. Without a server
    // every read sees an empty clipboard.
    X11ClipboardReader();
    explicit X11ClipboardReader(Limits limits);
    // Cuts a read in progress short (its source then answers nothing) and ends the thread.
    ~X11ClipboardReader();

    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;

    // Runs `work` on the reader's thread with a source over the content of whoever owns
    // CLIPBOARD when it starts; returns at once. Works run one after another, in order.
    void read(Work work);

private:
    void run();

    Limits m_limits;
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::condition_variable m_pending;
    std::deque<Work> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};
