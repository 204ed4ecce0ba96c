#include "tests/integration/ThreadAllocations.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace korvane::alsatest {
namespace {

std::atomic<pid_t> watched{0};
std::atomic<std::size_t> counted{0};

[[maybe_unused]] void count() {
  const pid_t thread = watched.load(std::memory_order_relaxed);
  if (thread != 0 && thread == ::gettid()) counted.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void watchAllocationsOf(pid_t thread) {
  counted.store(0);
  watched.store(thread);
}

std::size_t watchedAllocations() { return counted.load(); }

#if defined(__SANITIZE_THREAD__)
bool allocationsCounted() { return false; }
#else
bool allocationsCounted() { return true; }
#endif

}  // namespace korvane::alsatest

// ThreadSanitizer brings an allocator of its own, which these must not bypass:
// under it, nothing is counted.
#if !defined(__SANITIZE_THREAD__)
// glibc's own allocator under its other names.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);

void* malloc(std::size_t size) noexcept {
  korvane::alsatest::count();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  korvane::alsatest::count();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) noexcept {
  korvane::alsatest::count();
  return __libc_realloc(pointer, size);
}
}
#endif
