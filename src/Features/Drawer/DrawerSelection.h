#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The drawer's selection rules, kept by clip id (never by row) over the ids of the listed clips
// in list order.
struct DrawerSelection
{
    using Id = std::optional<QString>;

    // The first listed clip, or none for an empty list.
    static Id first(const QStringList& ids);
    // After the list changed: the selection stays while its clip is still listed, else the
    // first clip.
    static Id afterListChange(const Id& current, const QStringList& ids);
    // An action result for a clip: a listed clip becomes selected; otherwise nothing changes.
    static Id afterResult(const Id& current, const Id& resultClipId, const QStringList& ids);
    // One step up (delta -1) or down (+1), clamped at both ends. With nothing selected, up
    // goes to the last clip and down to the first.
    static Id moved(const Id& current, const QStringList& ids, int delta);
    // The neighbouring filter tab among `count` tabs, wrapping around.
    static int movedFilter(int position, int delta, int count = 4);
};
