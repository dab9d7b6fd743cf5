#pragma once

// How the system schedules the calling thread against the program's other threads.
namespace ThreadPriority {

// The calling thread yields the processor to the GUI thread whenever both want it: a long
// read or decode in the background then no longer delays the next frame on a busy machine.
void yieldToInteractiveThreads();

} // namespace ThreadPriority
