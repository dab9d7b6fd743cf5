#pragma once

// How the process ends once the program has closed what it owns.
//
// A quit never waits on a thread that cannot be stopped from inside the process (a decode in a
// library, a keyring call waiting for an unlock prompt): such a thread is left running. The C
// library's exit would then destroy every static object while that thread may still use them,
// so a process that left one ends with std::_Exit instead, once its own data is written.
namespace ProcessEnd {

// Records that a thread was left running at quit. Callable from any thread.
void noteThreadLeftRunning();

// Whether a thread was left running.
bool threadsLeftRunning();

} // namespace ProcessEnd
