// The ALSA layer's table of object addresses: appended by one thread while
// another reads it without a lock (run under ThreadSanitizer to check the
// ordering as well as the values).
#include "platform/midi/alsa/AppendOnlyTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace korvane::midi::alsa {
namespace {

struct Address {
  int client = -1;
  int port = -1;
};

TEST(AppendOnlyTable, ReadersSeeEveryPublishedEntryWholeWhileItGrowsAcrossChunks) {
  AppendOnlyTable<Address, 16, 64> table;  // small chunks, so growth crosses many of them
  constexpr std::size_t total = 16 * 64;
  std::atomic<bool> done{false};
  std::size_t mismatches = 0, seen = 0;
  std::thread reader([&] {
    for (bool last = false; !last;) {
      last = done.load(std::memory_order_acquire);  // one more pass once the writer is through
      const std::size_t size = table.size();
      for (std::size_t index = 0; index < size; ++index) {
        const Address* entry = table.find(index);
        if (entry == nullptr || entry->client != static_cast<int>(index) || entry->port != static_cast<int>(index % 256))
          ++mismatches;
        ++seen;
      }
      EXPECT_TRUE(table.find(size + total) == nullptr);
    }
  });
  for (std::size_t i = 0; i < total; ++i) {
    std::size_t index = 0;
    ASSERT_TRUE(table.append(Address{static_cast<int>(i), static_cast<int>(i % 256)}, index));
    EXPECT_EQ(index, i);
  }
  std::size_t index = 0;
  EXPECT_FALSE(table.append(Address{}, index)) << "a full table refuses, it never moves what readers hold";
  done.store(true, std::memory_order_release);
  reader.join();
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(table.size(), total);
  const Address* last = table.find(total - 1);
  EXPECT_TRUE(last != nullptr && last->client == static_cast<int>(total - 1));
  EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace korvane::midi::alsa
