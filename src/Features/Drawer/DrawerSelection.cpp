/*
 * Row and tab stepping for the drawer's selection: rows clamp at both ends, filter tabs wrap
 * around.
 */
#include "Features/Drawer/DrawerSelection.h"

int DrawerSelection::movedRow(int row, int count, int delta)
{
    if (count <= 0) {
        return -1;
    }
    int target = 0;
    if (row >= 0 && row < count) {
        target = row + delta;
    } else if (delta <= 0) {
        target = count + delta;
    } else {
        target = delta - 1;
    }
    return std::clamp(target, 0, count - 1);
}

int DrawerSelection::movedFilter(int position, int delta, int count)
{
    if (count <= 0) {
        return 0;
    }
    // (0 - 1) % 4 is -1 in C++; adding 4 and taking % again gives 3.
    return ((position + delta) % count + count) % count;
}
