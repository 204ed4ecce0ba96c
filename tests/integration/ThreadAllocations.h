#pragma once
// Counts the heap allocations one thread makes (malloc, calloc and realloc,
// and with them operator new and the C libraries' own), for the promise that
// the receive thread allocates nothing. ThreadAllocations.cpp replaces the
// C library's functions in the test program that links it.

#include <sys/types.h>

#include <cstddef>

namespace korvane::alsatest {

// From now on, counts the allocations of thread `thread` (0: none), from 0.
void watchAllocationsOf(pid_t thread);
std::size_t watchedAllocations();
// False in a build whose allocator can't be replaced (ThreadSanitizer's).
bool allocationsCounted();

}  // namespace korvane::alsatest
