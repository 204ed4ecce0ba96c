// The receive thread touches its stack before it reads, so that a burst takes
// no page fault there: on a thread with a small stack (`ulimit -s 256`, or
// one made with less) it must touch what the stack has, not run into its
// guard page.
#include "platform/midi/alsa/AlsaReceiver.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::midi::alsa {
namespace {

struct OnStack {
  std::size_t residentBytes = 0;  // of the thread's whole stack, once it touched
  std::size_t stackBytes = 0;
};

// Runs the touch on a new thread with a stack of `stackBytes`; a touch past
// the stack's end kills the process here.
OnStack touchOnAThreadWithStack(std::size_t stackBytes) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  EXPECT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
  OnStack result;
  pthread_t thread;
  const auto run = [](void* argument) -> void* {
    touchStack(AlsaReceiver::preparedStackBytes);
    auto& onStack = *static_cast<OnStack*>(argument);
    pthread_attr_t own;
    void* lowest = nullptr;
    if (pthread_getattr_np(pthread_self(), &own) != 0) return nullptr;
    pthread_attr_getstack(&own, &lowest, &onStack.stackBytes);
    pthread_attr_destroy(&own);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> present(onStack.stackBytes / page);
    if (mincore(lowest, onStack.stackBytes, present.data()) != 0) return nullptr;
    for (const unsigned char pageState : present) onStack.residentBytes += (pageState & 1) * page;
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attributes, run, &result), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return result;
}

// The stack sizes, and what of each must be present after the touch: all it
// is asked for where the stack has room, most of a small one.
struct StackCase {
  std::size_t stackBytes;
  std::size_t atLeastResident;
};

class ReceiveThreadStack : public testing::TestWithParam<StackCase> {};

TEST_P(ReceiveThreadStack, IsTouchedAsFarAsItReaches) {
  const auto [stackBytes, atLeastResident] = GetParam();
#if defined(__SANITIZE_THREAD__)
  if (stackBytes <= AlsaReceiver::preparedStackBytes) GTEST_SKIP() << "ThreadSanitizer's own state of a thread doesn't fit";
#endif
  const OnStack onStack = touchOnAThreadWithStack(stackBytes);
  ASSERT_GE(onStack.stackBytes, stackBytes);
  EXPECT_GE(onStack.residentBytes, atLeastResident);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReceiveThreadStack,
                         testing::Values(StackCase{64 * 1024, 16 * 1024}, StackCase{128 * 1024, 64 * 1024},
                                         StackCase{AlsaReceiver::preparedStackBytes, 192 * 1024},
                                         StackCase{8 * 1024 * 1024, AlsaReceiver::preparedStackBytes}),
                         [](const testing::TestParamInfo<StackCase>& param) {
                           return std::to_string(param.param.stackBytes / 1024) + "KiB";
                         });

}  // namespace
}  // namespace korvane::midi::alsa
