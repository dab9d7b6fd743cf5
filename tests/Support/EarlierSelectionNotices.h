#pragma once

#include "Support/RunUntil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QObject>
#include <QProcess>

// Whether every selection notice the X server sent this process before the call has been dealt
// with: another client takes PRIMARY and the notice of that, which the server sends after all
// earlier ones, is waited for. A check that a notice did not count (a change counted twice, a
// stale owner's exit) then needs no guess at how late such a notice could come.
inline bool earlierSelectionNoticesArrived(int timeoutMs = 30000)
{
    bool primaryChanged = false;
    QObject context;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &context,
        [&](QClipboard::Mode mode) { primaryChanged |= mode == QClipboard::Selection; });
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
        { QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-i") });
    if (!xclip.waitForStarted(timeoutMs))
        return false;
    xclip.write("notice marker");
    xclip.closeWriteChannel();
    return runUntil([&] { return primaryChanged; }, timeoutMs);
}
