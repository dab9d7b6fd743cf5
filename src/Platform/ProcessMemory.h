#pragma once

// The process's heap as the C library keeps it.
namespace ProcessMemory {

// Hands the pages of freed heap memory back to the system. The allocator keeps them for reuse
// otherwise, so a program that idles after a burst of work (its start) would stay as large as
// the burst made it.
void returnFreedMemory();

} // namespace ProcessMemory
