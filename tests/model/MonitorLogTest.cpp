/*
 * Exercises MonitorLog as a fixed-capacity ring of LogEntry values. The tests cover append order,
 * eviction of the oldest entries when full, and per-group counts that follow appends and
 * evictions. They also cover id lookup, clearing, trimming after a capacity change, and copying
 * the log as a value. Entries get consecutive ids and time id/10, so order checks reduce to
 * comparing neighbouring ids.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/MonitorLog.h"

namespace korvane {
namespace {

// Every entry carries the same note-on bytes. Only the id, time and kind vary, and the kind
// decides which group count the entry joins.
LogEntry entry(std::int64_t id, MessageKind kind = MessageKind::noteOn) {
  LogEntry e;
  e.id = id;
  e.time = static_cast<double>(id) / 10.0;
  e.kind = kind;
  e.sourceName = "In";
  e.bytes = MIDIBytes{0x90, 0x3C, 0x64};
  return e;
}

std::vector<LogEntry> entries(std::int64_t first, std::int64_t count, MessageKind kind = MessageKind::noteOn) {
  std::vector<LogEntry> list;
  for (std::int64_t id = first; id < first + count; ++id) list.push_back(entry(id, kind));
  return list;
}

std::vector<std::int64_t> ids(const MonitorLog& log) {
  std::vector<std::int64_t> list;
  for (const auto& e : log) list.push_back(e.id);
  return list;
}

// A default log holds 10000 entries. hasCount stays false until a group has been counted, while
// count reads zero either way.
TEST(MonitorLog, StartsEmptyWithTheDefaultCapacity) {
  MonitorLog log;
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(log.capacity(), 10000);
  EXPECT_FALSE(log.hasCount(MessageGroup::notes));
  EXPECT_EQ(log.count(MessageGroup::notes), 0);
}

TEST(MonitorLog, AppendingAnEmptyListChangesNothing) {
  MonitorLog log(5);
  EXPECT_TRUE(log.append(std::vector<LogEntry>{}).empty());
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(log.hasCount(MessageGroup::notes));
}

// Four entries compete for two slots, so only ids 2 and 3 remain. appended counts just the two
// kept and evicted counts id 0. The control group (id 0) and system group (id 1) then read zero,
// yet hasCount is true for both.
TEST(MonitorLog, AppendingThreeToCapacityTwoHoldingOneKeepsTheTwoNewest) {
  MonitorLog log(2);
  log.append(std::vector<LogEntry>{entry(0, MessageKind::controlChange)});
  std::vector<LogEntry> batch = {entry(1, MessageKind::clock), entry(2), entry(3, MessageKind::pitchBend)};
  const auto change = log.append(std::move(batch));
  EXPECT_EQ(ids(log), (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(change.appended, 2u);
  EXPECT_EQ(change.evicted, 1u);
  EXPECT_EQ(log.count(MessageGroup::control), 0);
  EXPECT_TRUE(log.hasCount(MessageGroup::control));  // counted once, now zero
  EXPECT_EQ(log.count(MessageGroup::system), 0);
  EXPECT_TRUE(log.hasCount(MessageGroup::system));
  EXPECT_EQ(log.count(MessageGroup::notes), 1);
  EXPECT_EQ(log.count(MessageGroup::pitchBend), 1);
}

TEST(MonitorLog, LoweringTheCapacityAndTrimmingKeepsTheNewest) {
  MonitorLog log(10000);
  log.append(entries(0, 5000));
  // Lowering the capacity leaves the entries in place. trimToCapacity then drops the 4000 oldest,
  // leaving ids 4000 to 4999.
  log.setCapacity(1000);
  const auto change = log.trimToCapacity();
  EXPECT_EQ(change.evicted, 4000u);
  ASSERT_EQ(log.size(), 1000u);
  EXPECT_EQ(log.front().id, 4000);
  EXPECT_EQ(log.back().id, 4999);
  EXPECT_EQ(log.count(MessageGroup::notes), 1000);
}

TEST(MonitorLog, CapacityZeroKeepsTheLogEmpty) {
  MonitorLog log(0);
  // With capacity 0 nothing is stored, and appended reports 0.
  const auto change = log.append(entries(0, 3));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(change.appended, 0u);
  EXPECT_EQ(log.count(MessageGroup::notes), 0);
}

TEST(MonitorLog, EntryWithIDFindsPresentAndMissesEvictedOrEmpty) {
  MonitorLog log(3);
  EXPECT_FALSE(log.entryWithID(0));
  // Capacity 3 keeps ids 2 to 4, so id 1 has been evicted and id 99 never existed.
  log.append(entries(0, 5));
  EXPECT_FALSE(log.entryWithID(1));
  ASSERT_TRUE(log.entryWithID(3));
  EXPECT_EQ(log.entryWithID(3)->id, 3);
  EXPECT_FALSE(log.entryWithID(99));
}

TEST(MonitorLog, RingWrapsAroundManyTimesAndStaysInOrder) {
  MonitorLog log(100);
  std::int64_t next = 0;
  for (int round = 0; round < 50; ++round) {
    // Batch sizes run from 1 to 90, below the capacity, so the ring fills and wraps at varying
    // offsets. Round 3, for example, appends 1 + 111 % 90 = 22 entries. Odd rounds add clocks and
    // even rounds add notes, so both group counts are checked against a recount.
    const std::int64_t count = 1 + (round * 37) % 90;
    log.append(entries(next, count, round % 2 ? MessageKind::clock : MessageKind::noteOn));
    next += count;
    ASSERT_LE(log.size(), 100u);
    for (std::size_t i = 1; i < log.size(); ++i) ASSERT_EQ(log[i].id, log[i - 1].id + 1);
    ASSERT_EQ(log.back().id, next - 1);
    int notes = 0;
    int system = 0;
    for (const auto& e : log) (groupOf(e.kind) == MessageGroup::notes ? notes : system) += 1;
    ASSERT_EQ(log.count(MessageGroup::notes), notes);
    ASSERT_EQ(log.count(MessageGroup::system), system);
    const auto middle = log[log.size() / 2].id;
    ASSERT_TRUE(log.entryWithID(middle));
    EXPECT_EQ(log.entryWithID(middle)->id, middle);
  }
}

TEST(MonitorLog, BatchLargerThanTheCapacityKeepsItsNewest) {
  MonitorLog log(4);
  log.append(entries(0, 2));
  // A log of capacity 4 holding ids 0 and 1 receives ten more entries, and only ids 8 to 11
  // remain. appended reports the 4 kept, and evicted reports the 2 that were already present.
  const auto change = log.append(entries(2, 10));
  EXPECT_EQ(ids(log), (std::vector<std::int64_t>{8, 9, 10, 11}));
  EXPECT_EQ(change.appended, 4u);
  EXPECT_EQ(change.evicted, 2u);
  EXPECT_EQ(log.count(MessageGroup::notes), 4);
}

TEST(MonitorLog, ClearEmptiesEntriesAndCountsButKeepsTheCapacity) {
  MonitorLog log(7);
  log.append(entries(0, 5));
  // Clearing also resets hasCount, and later appends start from an empty ring.
  log.clear();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(log.capacity(), 7);
  EXPECT_FALSE(log.hasCount(MessageGroup::notes));
  log.append(entries(5, 2));
  EXPECT_EQ(ids(log), (std::vector<std::int64_t>{5, 6}));
}

TEST(MonitorLog, MutableEntryChangesInPlaceAndCopiesAreValues) {
  MonitorLog log(5);
  log.append(entries(0, 3));
  // The copy is taken before the edit, so it still holds data1 0 and the two logs compare unequal.
  MonitorLog copy = log;
  log.entryWithID(1)->data1 = 99;
  EXPECT_EQ(log.entryWithID(1)->data1, 99);
  EXPECT_EQ(copy.entryWithID(1)->data1, 0);
  EXPECT_FALSE(log == copy);
  EXPECT_EQ(log.entryWithID(42), nullptr);
}

TEST(MonitorLog, SpanAppendCopies) {
  MonitorLog log(5);
  const auto batch = entries(0, 2);
  // Appending through a span leaves the source vector's entries intact.
  log.append(std::span<const LogEntry>(batch));
  EXPECT_EQ(ids(log), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(batch[0].sourceName.str(), "In");
}

}  // namespace
}  // namespace korvane
