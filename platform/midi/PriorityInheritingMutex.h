#pragma once
// A mutex that lends its waiters' priority to its holder (a PI futex, as
// futex(2) describes it), for the locks the real-time receive thread shares
// with the main thread: while the receive thread waits for one, the main
// thread that holds it runs at the receive thread's priority, so no thread of
// a middle priority can keep it waiting. Unlike pthread's PI mutex it costs
// no more than std::mutex when nobody waits: one compare-and-swap each way,
// none while the process has a single thread.

#include <linux/futex.h>
#include <sched.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace korvane::midi {

class PriorityInheritingMutex {
 public:
  PriorityInheritingMutex() = default;
  PriorityInheritingMutex(const PriorityInheritingMutex&) = delete;
  PriorityInheritingMutex& operator=(const PriorityInheritingMutex&) = delete;

  void lock() {
    // While the process has one thread, nobody can hold it (as glibc's own locks do then).
    if (__libc_single_threaded) {
      word_.store(threadId(), std::memory_order_relaxed);
      return;
    }
    std::uint32_t expected = 0;
    if (!word_.compare_exchange_strong(expected, threadId(), std::memory_order_acquire)) lockSlowly();
  }
  bool try_lock() {
    std::uint32_t expected = 0;
    return word_.compare_exchange_strong(expected, threadId(), std::memory_order_acquire);
  }
  void unlock() {
    if (__libc_single_threaded) {
      word_.store(0, std::memory_order_relaxed);
      return;
    }
    // Waiters have set FUTEX_WAITERS in the word: the kernel then hands the lock to the highest of them.
    std::uint32_t expected = threadId();
    if (!word_.compare_exchange_strong(expected, 0, std::memory_order_release)) futex(FUTEX_UNLOCK_PI_PRIVATE);
  }

 private:
  static std::uint32_t threadId() {
    if (cachedThreadId == 0) [[unlikely]] cachedThreadId = static_cast<std::uint32_t>(::gettid());
    return cachedThreadId;
  }
  static inline thread_local std::uint32_t cachedThreadId = 0;
  void lockSlowly() {
    // The kernel queues us by priority, lends it to the holder, and returns with the lock ours;
    // EAGAIN: the holder was exiting, try again.
    while (futex(FUTEX_LOCK_PI_PRIVATE) != 0) {
      if (errno != EAGAIN && errno != EINTR) {
        std::uint32_t expected = 0;  // no PI futex here (very old kernel): spin for it instead
        while (!word_.compare_exchange_weak(expected, threadId(), std::memory_order_acquire)) {
          expected = 0;
          sched_yield();
        }
        return;
      }
    }
  }
  long futex(int operation) {
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), operation, 0, nullptr, nullptr, 0);
  }

  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  std::atomic<std::uint32_t> word_{0};  // the holder's thread id, with FUTEX_WAITERS while others wait
};

}  // namespace korvane::midi
