/*
 * Tests BusTracking, which pairs words arriving from a bus with pending echoes added earlier,
 * comparing them with the group nibble (bits 24–27) ignored. Words that match nothing are kept
 * only when their source was given to setBusSources, in a recent list capped at 512. prune(now)
 * drops recent messages more than 0.25 older than now and returns the pending echoes whose
 * deadline lies strictly before now.
 */
#include <gtest/gtest.h>

#include "model/BusTracking.h"

namespace korvane {
namespace {

constexpr std::uint32_t bus = 0x2001;
constexpr std::uint32_t otherBus = 0x2002;

TEST(BusTracking, MatchTakesTheFirstPendingEchoOfThatBusAndWordIgnoringTheGroup) {
  BusTracking tracking;
  tracking.addPendingEcho({10, 0, bus, 0x20903C64, 1.25});
  tracking.addPendingEcho({11, 1, bus, 0x20903C64, 1.30});
  tracking.addPendingEcho({12, 0, otherBus, 0x20903C64, 1.30});
  // 0x25903C64 differs from the stored words only in bits 24–27, yet it matches entry 10, the
  // earliest added for this bus. The echo on otherBus is never a candidate.
  const auto first = tracking.matchEcho(bus, 0x25903C64, 1.1);  // group 5 on the bus
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (EchoMatch{10, 0}));
  const auto second = tracking.matchEcho(bus, 0x20903C64, 1.1);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (EchoMatch{11, 1}));
  EXPECT_FALSE(tracking.matchEcho(bus, 0x20903C64, 1.1));
  EXPECT_EQ(tracking.pendingCount(), 1u);
}

TEST(BusTracking, UnmatchedMessageOnABusSourceIsRememberedOtherwiseIgnored) {
  BusTracking tracking;
  tracking.setBusSources({bus});
  EXPECT_FALSE(tracking.matchEcho(otherBus, 0x20903C64, 1.0));
  EXPECT_EQ(tracking.recentCount(), 0u);
  // The word is remembered with its group cleared, so 0x23903C64 is stored and later taken as
  // 0x20903C64.
  EXPECT_FALSE(tracking.matchEcho(bus, 0x23903C64, 1.0));
  ASSERT_EQ(tracking.recentBusMessages().size(), 1u);
  EXPECT_EQ(tracking.recentBusMessages()[0], (BusMessage{bus, 0x20903C64, 1.0}));
  EXPECT_TRUE(tracking.takeRecentBusMessage(bus, 0x20903C64));
  EXPECT_FALSE(tracking.takeRecentBusMessage(bus, 0x20903C64));
}

TEST(BusTracking, RecentMessagesAreCappedAtTheNewest512) {
  BusTracking tracking;
  tracking.setBusSources({bus});
  // Of 600 distinct words, words 0 to 87 are evicted oldest first, leaving 88 to 599.
  for (std::uint32_t i = 0; i < 600; ++i) tracking.matchEcho(bus, 0x20900000 | i, 1.0);
  EXPECT_EQ(tracking.recentCount(), 512u);
  EXPECT_FALSE(tracking.takeRecentBusMessage(bus, 0x20900000 | 87));
  // Taking word 88 removes the oldest kept entry, so the front becomes 89.
  EXPECT_TRUE(tracking.takeRecentBusMessage(bus, 0x20900000 | 88));
  EXPECT_TRUE(tracking.takeRecentBusMessage(bus, 0x20900000 | 599));
  EXPECT_EQ(tracking.recentBusMessages().front().word, 0x20900000u | 89);
}

TEST(BusTracking, PruneDropsOldBusMessagesAndReturnsExpiredEchoesInListOrder) {
  BusTracking tracking;
  tracking.setBusSources({bus});
  tracking.matchEcho(bus, 0x20F80000, 1.0);
  tracking.matchEcho(bus, 0x20FA0000, 1.1);
  tracking.addPendingEcho({1, 0, bus, 1, 1.25});
  tracking.addPendingEcho({2, 0, bus, 2, 1.30});
  tracking.addPendingEcho({3, 0, bus, 3, 1.40});

  EXPECT_TRUE(tracking.prune(1.25).empty());  // not strictly past: nothing
  EXPECT_EQ(tracking.recentCount(), 2u);       // 1.25 − 1.0 is not above 0.25

  // Deadlines 1.25 and 1.30 fall before 1.30001 and expire. The message at 1.0 is 0.30001 old and
  // goes, while the one at 1.1 is 0.20001 old and stays.
  const auto expired = tracking.prune(1.30001);
  ASSERT_EQ(expired.size(), 2u);
  EXPECT_EQ(expired[0].entryID, 1);
  EXPECT_EQ(expired[1].entryID, 2);
  EXPECT_EQ(tracking.recentCount(), 1u);
  EXPECT_EQ(tracking.recentBusMessages()[0].word, 0x20FA0000u);
  EXPECT_EQ(tracking.pendingCount(), 1u);
}

TEST(BusTracking, DeadlinesOutOfOrderStillPruneExactly) {
  BusTracking tracking;
  tracking.addPendingEcho({1, 0, bus, 7, 2.0});
  tracking.addPendingEcho({2, 0, bus, 7, 1.0});  // an earlier deadline later in the list
  tracking.addPendingEcho({3, 0, bus, 7, 3.0});
  const auto expired = tracking.prune(1.5);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].entryID, 2);
  // Entry 1 is the first remaining echo in list order, even though entry 3 was never expired
  // either.
  const auto match = tracking.matchEcho(bus, 7, 1.6);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->entryID, 1);
  const auto last = tracking.matchEcho(bus, 7, 1.6);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->entryID, 3);
  EXPECT_FALSE(tracking.hasPendingEchoes());
}

TEST(BusTracking, FloodOfKeysStaysConsistent) {
  BusTracking tracking;
  for (int i = 0; i < 20000; ++i) {
    tracking.addPendingEcho({i, 0, bus, static_cast<std::uint32_t>(i % 300), 1.0 + i * 1e-6});
  }
  // Match every other key's first echo, then expire the rest.
  int matched = 0;
  for (std::uint32_t k = 0; k < 300; k += 2) {
    const auto m = tracking.matchEcho(bus, k, 1.0);
    ASSERT_TRUE(m);
    // Keys repeat every 300 entries, so key k's earliest echo is entry k.
    EXPECT_EQ(m->entryID, static_cast<std::int64_t>(k));
    ++matched;
  }
  const auto expired = tracking.prune(5.0);
  // 150 even keys matched one echo each, so 19,850 echoes remain, and all of them expire at 5.0.
  EXPECT_EQ(expired.size(), static_cast<std::size_t>(20000 - matched));
  for (std::size_t i = 1; i < expired.size(); ++i) ASSERT_LT(expired[i - 1].entryID, expired[i].entryID);
  EXPECT_FALSE(tracking.hasPendingEchoes());
}

}  // namespace
}  // namespace korvane
