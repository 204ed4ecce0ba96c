// The mutex the receive thread shares with the main thread: it excludes
// under contention, on a kernel with PI futexes and on one without them, and
// a thread that misuses it stops the process with a message instead of
// hanging or going on unguarded.
#include "platform/midi/PriorityInheritingMutex.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace korvane::midi {
namespace {

// From here on, this process's kernel answers every PI futex call with
// ENOSYS, as a kernel built without them does.
bool withoutPIFutexes() {
  constexpr auto offsetOf = [](std::size_t offset) { return static_cast<std::uint32_t>(offset); };
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetOf(offsetof(seccomp_data, arch))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetOf(offsetof(seccomp_data, nr))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_futex, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetOf(offsetof(seccomp_data, args[1]))),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, static_cast<std::uint32_t>(FUTEX_CMD_MASK)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FUTEX_LOCK_PI, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FUTEX_UNLOCK_PI, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FUTEX_TRYLOCK_PI, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

// Threads that take the mutex in turn, many times each, and count under it:
// every increment lands only when it excludes them from one another.
bool excludesUnderContention() {
  constexpr int threads = 4, rounds = 5000;
  PriorityInheritingMutex mutex;
  long long count = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        std::lock_guard guard(mutex);
        const long long seen = count;
        std::this_thread::yield();  // so that another thread comes to wait
        count = seen + 1;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  return count == static_cast<long long>(threads) * rounds;
}

TEST(PriorityInheritingMutex, ExcludesContendingThreads) {
  EXPECT_TRUE(excludesUnderContention());
}

// Where the kernel has no PI futex the mutex works as a plain one: the
// threads that wait sleep until woken, none is let in while another holds it.
TEST(PriorityInheritingMutex, ExcludesContendingThreadsWhereTheKernelHasNoPIFutex) {
  EXPECT_EXIT(
      {
        if (!withoutPIFutexes()) std::_Exit(2);
        std::_Exit(excludesUnderContention() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

struct Misuse {
  const char* name;
  bool otherThreads;    // another thread ran before (else the process has had one thread only)
  bool withoutPIFutex;  // on a kernel without PI futexes
  std::function<void(PriorityInheritingMutex&)> act;
  const char* message;
  friend void PrintTo(const Misuse& misuse, std::ostream* out) { *out << misuse.name; }
};

void lockTwice(PriorityInheritingMutex& mutex) {
  mutex.lock();
  mutex.lock();
}
void unlockUnheld(PriorityInheritingMutex& mutex) { mutex.unlock(); }
void unlockOthers(PriorityInheritingMutex& mutex) {
  std::thread([&] { mutex.lock(); }).join();
  mutex.unlock();
}

class PriorityInheritingMutexMisuse : public testing::TestWithParam<Misuse> {};

// A second lock by its holder would wait for itself for good (or, while the
// process has one thread, seem to succeed); an unlock by a thread that
// doesn't hold it would leave data unguarded. Either stops the process.
TEST_P(PriorityInheritingMutexMisuse, StopsTheProcessWithAMessage) {
  const Misuse& misuse = GetParam();
  // A fresh process, so that "one thread" is true there whatever ran before in this one.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        if (misuse.otherThreads) std::thread([] {}).join();
        if (!misuse.otherThreads && !__libc_single_threaded) std::_Exit(2);
        if (misuse.withoutPIFutex && !withoutPIFutexes()) std::_Exit(3);
        PriorityInheritingMutex mutex;
        misuse.act(mutex);
        std::_Exit(0);
      },
      misuse.message);
}

const std::string deadlock = "Korvane: locking failed: Resource deadlock avoided.*report";
const std::string notHeld = "Korvane: unlocking failed: Operation not permitted.*report";

INSTANTIATE_TEST_SUITE_P(
    Cases, PriorityInheritingMutexMisuse,
    testing::Values(Misuse{"LockedTwiceWhileTheProcessHasOneThread", false, false, lockTwice, deadlock.c_str()},
                    Misuse{"LockedTwiceBesideOtherThreads", true, false, lockTwice, deadlock.c_str()},
                    Misuse{"LockedTwiceWithoutPIFutexes", true, true, lockTwice, deadlock.c_str()},
                    Misuse{"UnlockedUnheldWhileTheProcessHasOneThread", false, false, unlockUnheld, notHeld.c_str()},
                    Misuse{"UnlockedUnheldBesideOtherThreads", true, false, unlockUnheld, notHeld.c_str()},
                    Misuse{"UnlockedByAnotherThanItsHolder", true, false, unlockOthers, notHeld.c_str()},
                    Misuse{"UnlockedByAnotherThanItsHolderWithoutPIFutexes", true, true, unlockOthers,
                           notHeld.c_str()}),
    [](const testing::TestParamInfo<Misuse>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace korvane::midi
