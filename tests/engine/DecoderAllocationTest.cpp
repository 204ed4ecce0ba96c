// Decoding an ordinary (type 1 or 2) message must not allocate. This program
// counts allocations (AllocationCounter.h), so it is its own test executable.

#include <gtest/gtest.h>

#include "engine/MessageDecoder.h"
#include "tests/engine/AllocationCounter.h"

namespace korvane {
namespace {

TEST(DecoderAllocation, OrdinaryMessagesAllocateNothing) {
  MessageDecoder decoder;
  const SharedText name("USB Keys");
  const std::uint32_t words[] = {0x20903C64, 0x20803C40, 0x20B00764, 0x20C50700, 0x20D05A00,
                                 0x20E00040, 0x10F80000, 0x10F13700, 0x10F20502, 0x10FE0000};
  long entries = 0;
  const long before = allocations.load();
  for (int round = 0; round < 1000; ++round) {
    for (auto w0 : words) {
      CapturedEvent event;
      event.source = 3;
      event.word0 = w0;
      auto entry = decoder.decode(event, round, 0.5, 1, name);
      entries += entry.has_value();
    }
  }
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_EQ(entries, 10'000);
}

TEST(DecoderAllocation, ShortSysExStaysInline) {
  MessageDecoder decoder;
  CapturedEvent event;
  event.word0 = 0x30017E00;  // complete, one byte 7E: F0 7E F7 fits inline
  const long before = allocations.load();
  auto entry = decoder.decode(event, 0, 0, 0, SharedText());
  ASSERT_TRUE(entry);
  // The byte list is assembled in one vector and then kept inline: one allocation at most.
  EXPECT_LE(allocations.load() - before, 1);
}

}  // namespace
}  // namespace korvane
