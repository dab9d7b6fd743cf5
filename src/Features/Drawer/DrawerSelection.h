#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

// The drawer's selection rules, kept by clip id (never by row) over the ids of the listed clips
// in list order. Ids is anything that gives the count (size()), the id at a row (at()) and the
// row of an id or -1 (indexOf()): a QStringList in tests, the list model's index in the drawer,
// where finding a row costs the same for 5 or 5,000 clips.
struct DrawerSelection
{
    using Id = std::optional<QString>;

    // The first listed clip, or none for an empty list.
    template<typename Ids = QStringList> static Id first(const Ids& ids)
    {
        if (ids.size() == 0) {
            return std::nullopt;
        }
        return ids.at(0);
    }
    // After the list changed: the selection stays while its clip is still listed, else the
    // first clip.
    template<typename Ids = QStringList>
    static Id afterListChange(const Id& current, const Ids& ids)
    {
        if (current && ids.indexOf(*current) >= 0) {
            return current;
        }
        return first(ids);
    }
    // An action result for a clip: a listed clip becomes selected; otherwise nothing changes.
    template<typename Ids = QStringList>
    static Id afterResult(const Id& current, const Id& resultClipId, const Ids& ids)
    {
        if (resultClipId && ids.indexOf(*resultClipId) >= 0) {
            return resultClipId;
        }
        return current;
    }
    // One step up (delta -1) or down (+1), clamped at both ends. With nothing selected, up
    // goes to the last clip and down to the first.
    template<typename Ids = QStringList>
    static Id moved(const Id& current, const Ids& ids, int delta)
    {
        const int row = movedRow(current ? static_cast<int>(ids.indexOf(*current)) : -1,
            static_cast<int>(ids.size()), delta);
        if (row < 0) {
            return std::nullopt;
        }
        return ids.at(row);
    }
    // The same by rows: the row after a step from `row` (-1 for none) among `count` rows; -1
    // for an empty list.
    static int movedRow(int row, int count, int delta);
    // The neighbouring filter tab among `count` tabs, wrapping around.
    static int movedFilter(int position, int delta, int count = 4);
};
