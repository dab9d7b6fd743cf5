#pragma once

// The process's heap as the C library keeps it.
namespace ProcessMemory {

// Hands the pages of freed heap memory back to the system. The allocator keeps them for reuse
// otherwise, so a program that idles after a burst of work (its start) would stay as large as
// the burst made it.
void returnFreedMemory();

// Has every block of a megabyte or more mapped on its own, so that it goes back to the system
// the moment it is freed, whichever thread frees it. Left to itself the allocator learns from
// the large blocks freed to keep the next ones of their size in its heaps, and to keep twice
// that size free there: a copied picture's tens of megabytes would stay after every capture
// until returnFreedMemory(), which locks each heap in turn, the GUI thread's too. Called once,
// first thing.
void returnLargeBlocksWhenFreed();

} // namespace ProcessMemory
