#pragma once
// A mutex that lends its waiters' priority to its holder (a PI futex, as
// futex(2) describes it), for the locks the real-time receive thread shares
// with the main thread: while the receive thread waits for one, the main
// thread that holds it runs at the receive thread's priority, so no thread of
// a middle priority can keep it waiting. Unlike pthread's PI mutex it costs
// no more than std::mutex when nobody waits: one compare-and-swap each way,
// none while the process has a single thread.
//
// A thread that locks it twice, or unlocks it without holding it, is a bug:
// the process stops there, saying so, rather than hang or run on unguarded.

#include <linux/futex.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ThreadSanitizer doesn't see a lock handed over inside the kernel (FUTEX_LOCK_PI,
// FUTEX_UNLOCK_PI): in a build with it, the mutex tells it what it does.
#if defined(__SANITIZE_THREAD__)
#define KORVANE_TSAN_MUTEX 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVANE_TSAN_MUTEX 1
#endif
#endif

#ifdef KORVANE_TSAN_MUTEX
extern "C" {
void __tsan_mutex_create(void* addr, unsigned flags);
void __tsan_mutex_destroy(void* addr, unsigned flags);
void __tsan_mutex_pre_lock(void* addr, unsigned flags);
void __tsan_mutex_post_lock(void* addr, unsigned flags, int recursion);
int __tsan_mutex_pre_unlock(void* addr, unsigned flags);
void __tsan_mutex_post_unlock(void* addr, unsigned flags);
}
#endif

namespace korvane::midi {

// What the mutex tells ThreadSanitizer; nothing in other builds. The flags are its interface's.
namespace tsan {
inline constexpr unsigned notStatic = 1u << 8, tryLock = 1u << 4, tryLockFailed = 1u << 5;
#ifdef KORVANE_TSAN_MUTEX
inline void created(void* mutex) { __tsan_mutex_create(mutex, notStatic); }
inline void destroyed(void* mutex) { __tsan_mutex_destroy(mutex, notStatic); }
inline void preLock(void* mutex, unsigned flags) { __tsan_mutex_pre_lock(mutex, flags); }
inline void postLock(void* mutex, unsigned flags) { __tsan_mutex_post_lock(mutex, flags, 0); }
inline void preUnlock(void* mutex) { __tsan_mutex_pre_unlock(mutex, 0); }
inline void postUnlock(void* mutex) { __tsan_mutex_post_unlock(mutex, 0); }
#else
inline void created(void*) {}
inline void destroyed(void*) {}
inline void preLock(void*, unsigned) {}
inline void postLock(void*, unsigned) {}
inline void preUnlock(void*) {}
inline void postUnlock(void*) {}
#endif
}  // namespace tsan

class PriorityInheritingMutex {
 public:
  PriorityInheritingMutex() { tsan::created(this); }
#ifdef KORVANE_TSAN_MUTEX
  ~PriorityInheritingMutex() { tsan::destroyed(this); }
#endif
  PriorityInheritingMutex(const PriorityInheritingMutex&) = delete;
  PriorityInheritingMutex& operator=(const PriorityInheritingMutex&) = delete;

  void lock() {
    tsan::preLock(this, 0);
    std::uint32_t expected = 0;
    // While the process has one thread, nobody else can hold it (glibc's own locks
    // skip the atomic then too); held, it is this thread's: the slow path says so.
    if (__libc_single_threaded && word_.load(std::memory_order_relaxed) == 0) {
      word_.store(threadId(), std::memory_order_relaxed);
    } else if (!word_.compare_exchange_strong(expected, threadId(), std::memory_order_acquire)) {
      lockSlowly();
    }
    tsan::postLock(this, 0);
  }
  bool try_lock() {
    tsan::preLock(this, tsan::tryLock);
    std::uint32_t expected = 0;
    const bool locked = word_.compare_exchange_strong(expected, threadId(), std::memory_order_acquire);
    tsan::postLock(this, locked ? tsan::tryLock : tsan::tryLock | tsan::tryLockFailed);
    return locked;
  }
  void unlock() {
    tsan::preUnlock(this);
    std::uint32_t expected = threadId();
    if (__libc_single_threaded && word_.load(std::memory_order_relaxed) == expected) {
      word_.store(0, std::memory_order_relaxed);
    } else if (!word_.compare_exchange_strong(expected, 0, std::memory_order_release)) {
      // Waiters have set FUTEX_WAITERS in the word (the kernel then hands the lock to the
      // highest of them), or this thread doesn't hold it (the slow path says so).
      unlockSlowly();
    }
    tsan::postUnlock(this);
  }

 private:
  static std::uint32_t threadId() {
    if (cachedThreadId == 0) [[unlikely]] cachedThreadId = static_cast<std::uint32_t>(::gettid());
    return cachedThreadId;
  }
  static inline thread_local std::uint32_t cachedThreadId = 0;
  // Set once the kernel said it has no PI futex (built without it): the word then
  // works as a plain futex lock, FUTEX_WAITERS marking that someone sleeps on it.
  static inline std::atomic<bool> plainFutex{false};

  [[gnu::noinline]] void lockSlowly() {
    // The kernel queues us by priority, lends it to the holder, and returns with the lock ours.
    while (!plainFutex.load(std::memory_order_relaxed)) {
      if (futex(FUTEX_LOCK_PI_PRIVATE, 0) == 0) return;
      // EAGAIN: the holder was exiting, try again.
      if (errno == EAGAIN || errno == EINTR) continue;
      if (errno != ENOSYS) fail("locking", errno);  // EDEADLK: this thread holds it already
      plainFutex.store(true, std::memory_order_relaxed);
    }
    const std::uint32_t self = threadId();
    for (;;) {
      std::uint32_t seen = word_.load(std::memory_order_relaxed);
      if ((seen & FUTEX_TID_MASK) == self) fail("locking", EDEADLK);
      if (seen == 0) {
        // Taken while others may sleep on it: its unlock wakes one.
        if (word_.compare_exchange_weak(seen, self | FUTEX_WAITERS, std::memory_order_acquire)) return;
        continue;
      }
      if ((seen & FUTEX_WAITERS) == 0 &&
          !word_.compare_exchange_weak(seen, seen | FUTEX_WAITERS, std::memory_order_relaxed)) {
        continue;
      }
      if (futex(FUTEX_WAIT_PRIVATE, seen | FUTEX_WAITERS) != 0 && errno != EAGAIN && errno != EINTR) {
        fail("waiting for a lock", errno);
      }
    }
  }
  [[gnu::noinline]] void unlockSlowly() {
    if (!plainFutex.load(std::memory_order_relaxed)) {
      if (futex(FUTEX_UNLOCK_PI_PRIVATE, 0) == 0) return;
      if (errno != ENOSYS) fail("unlocking", errno);  // EPERM: this thread doesn't hold it
      plainFutex.store(true, std::memory_order_relaxed);
    }
    if ((word_.load(std::memory_order_relaxed) & FUTEX_TID_MASK) != threadId()) fail("unlocking", EPERM);
    word_.store(0, std::memory_order_release);
    if (futex(FUTEX_WAKE_PRIVATE, 1) < 0) fail("waking a lock's waiter", errno);
  }
  [[noreturn]] static void fail(const char* what, int error) {
    std::fprintf(stderr, "Korvane: %s failed: %s. This is a bug in Korvane: please report it.\n", what,
                 std::strerror(error));
    std::abort();
  }
  long futex(int operation, std::uint32_t value) {
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), operation, value, nullptr, nullptr, 0);
  }

  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  std::atomic<std::uint32_t> word_{0};  // the holder's thread id, with FUTEX_WAITERS while others wait
};

}  // namespace korvane::midi
