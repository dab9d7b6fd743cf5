#include "Platform/ProcessMemory.h"

#include <malloc.h>

namespace ProcessMemory {

void returnFreedMemory()
{
    malloc_trim(0);
}

} // namespace ProcessMemory
