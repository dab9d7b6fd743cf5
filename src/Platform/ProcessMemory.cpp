#include "Platform/ProcessMemory.h"

#include <malloc.h>

namespace ProcessMemory {

void returnFreedMemory()
{
    malloc_trim(0);
}

void returnLargeBlocksWhenFreed()
{
    // Setting the threshold also ends its adjustment, and leaves the heaps' trim threshold at
    // its small default.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

} // namespace ProcessMemory
