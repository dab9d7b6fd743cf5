#include "Features/Drawer/DrawerSelection.h"

#include <algorithm>

DrawerSelection::Id DrawerSelection::first(const QStringList& ids)
{
    if (ids.isEmpty()) {
        return std::nullopt;
    }
    return ids.first();
}

DrawerSelection::Id DrawerSelection::afterListChange(const Id& current, const QStringList& ids)
{
    if (current && ids.contains(*current)) {
        return current;
    }
    return first(ids);
}

DrawerSelection::Id DrawerSelection::afterResult(
    const Id& current, const Id& resultClipId, const QStringList& ids)
{
    if (resultClipId && ids.contains(*resultClipId)) {
        return resultClipId;
    }
    return current;
}

DrawerSelection::Id DrawerSelection::moved(const Id& current, const QStringList& ids, int delta)
{
    const int count = static_cast<int>(ids.size());
    if (count == 0) {
        return std::nullopt;
    }
    const int index = current ? static_cast<int>(ids.indexOf(*current)) : -1;
    int target = 0;
    if (index >= 0) {
        target = index + delta;
    } else if (delta <= 0) {
        target = count + delta;
    } else {
        target = delta - 1;
    }
    return ids.at(std::clamp(target, 0, count - 1));
}

int DrawerSelection::movedFilter(int position, int delta, int count)
{
    if (count <= 0) {
        return 0;
    }
    return ((position + delta) % count + count) % count;
}
