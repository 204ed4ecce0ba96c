/*
 * Checks the engine's receive path, which captures each incoming list into an inbox drained by the
 * main thread and routes its messages through the installed RouteTable. It also checks the send,
 * connection and rename calls. Routing transforms run from a table of single-packet cases. The
 * other tests cover ordering across routes and targets, capture stamps and masking, batch
 * numbering, the inbox cap, per-batch send failures, source connection changes, and a delivery
 * thread racing drains and route installs. Results are read back from the simulated service's
 * record of sent words and calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/MIDIEngine.h"
#include "tests/engine/EngineTestSupport.h"

namespace korvane {
namespace {

using testing::cv;
using testing::StartedEngine;
using testing::sys;
using testing::table;
using testing::TestList;
namespace status = midi::status;

// The host time the fixture pins, so packets stamped 0 are captured with this value and activity
// entries read it.
constexpr midi::HostTime arrival = 5'000'000;

// Passes every message type to one endpoint, with no channel, transpose or velocity change.
CompiledRoute routeTo(midi::ObjectRef destination) {
  CompiledRoute route;
  route.target = OutputTarget::toEndpoint(destination);
  route.types = MessageTypeSet::all();
  return route;
}

struct MIDIEngineRouting : ::testing::Test {
  StartedEngine e;
  midi::ObjectRef keys = e.services.addDeviceSource("Keys", "com.example.usb");
  midi::ObjectRef synth = e.services.addDeviceDestination("Synth", "com.example.usb");
  midi::ObjectRef drums = e.services.addDeviceDestination("Drums", "com.example.usb");

  // Pinned before any test body runs, so every capture and activity stamp in these tests is
  // predictable.
  MIDIEngineRouting() { e.services.pinHostTime(arrival); }
};

// ---- Routing transforms as a table ----------------------------------------------

struct TransformCase {
  const char* name;
  std::vector<std::uint32_t> input;  // one packet
  CompiledRoute route;               // target filled in by the test
  // The words the destination should receive; an empty list means no send call at all.
  std::vector<std::uint32_t> expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.name; }

// Starts from a route that accepts all types, so each case states only what it changes. The target
// stays default until the test sets it.
CompiledRoute with(auto&& change) {
  CompiledRoute route;
  route.types = MessageTypeSet::all();
  change(route);
  return route;
}

std::vector<TransformCase> transformCases() {
  const auto none = [](CompiledRoute&) {};
  const auto nan = std::numeric_limits<float>::quiet_NaN();
  // Worked examples: 120 + 12 = 132 falls outside 0 to 127, so that route sends nothing.
  // 0x2090BCE4 keeps only the low seven bits of each data byte, giving 0x3C and 0x64. A two-word
  // type 3 message with only one word left ends the packet, so only the note before it is sent. A
  // type 4 message's two words are skipped before note 61 is handled.
  return {
      {"plain note-on unchanged", {cv(0x90, 60, 100)}, with(none), {cv(0x90, 60, 100)}},
      {"velocity-0 note-on routed as note-off: transposed, not scaled",
       {cv(0x90, 60, 0)},
       with([](CompiledRoute& r) { r.transpose = 5; r.velocityScale = 2.0f; }),
       {cv(0x90, 65, 0)}},
      {"velocity-0 note-on fails a route without the notes group... still notes",
       {cv(0x90, 60, 0)},
       with([](CompiledRoute& r) { r.types = MessageTypeSet::of({MessageGroup::control}); }),
       {}},
      {"transpose +12 past 127 skips the route", {cv(0x90, 120, 100)}, with([](CompiledRoute& r) { r.transpose = 12; }), {}},
      {"transpose -12 below 0 skips the route", {cv(0x80, 5, 0)}, with([](CompiledRoute& r) { r.transpose = -12; }), {}},
      {"transpose applies to poly pressure", {cv(0xA0, 60, 33)}, with([](CompiledRoute& r) { r.transpose = -2; }), {cv(0xA0, 58, 33)}},
      {"transpose leaves control change alone", {cv(0xB0, 7, 99)}, with([](CompiledRoute& r) { r.transpose = 12; }), {cv(0xB0, 7, 99)}},
      {"huge transpose from a file is clamped, not wrapped",
       {cv(0x90, 60, 100)},
       with([](CompiledRoute& r) { r.transpose = std::numeric_limits<int>::max(); }),
       {}},
      {"huge negative transpose skips", {cv(0x90, 60, 100)}, with([](CompiledRoute& r) { r.transpose = std::numeric_limits<int>::min(); }), {}},
      {"scale 0 gives velocity 1", {cv(0x90, 60, 100)}, with([](CompiledRoute& r) { r.velocityScale = 0.0f; }), {cv(0x90, 60, 1)}},
      {"scale 2.0 clamps to 127", {cv(0x90, 60, 100)}, with([](CompiledRoute& r) { r.velocityScale = 2.0f; }), {cv(0x90, 60, 127)}},
      {"velocity 3 × 0.5 = 1.5 rounds to 2", {cv(0x90, 60, 3)}, with([](CompiledRoute& r) { r.velocityScale = 0.5f; }), {cv(0x90, 60, 2)}},
      {"velocity 101 × 0.5 = 50.5 rounds to 51", {cv(0x90, 60, 101)}, with([](CompiledRoute& r) { r.velocityScale = 0.5f; }), {cv(0x90, 60, 51)}},
      {"NaN scale gives 1", {cv(0x90, 60, 101)}, with([nan](CompiledRoute& r) { r.velocityScale = nan; }), {cv(0x90, 60, 1)}},
      {"negative scale gives 1", {cv(0x90, 60, 101)}, with([](CompiledRoute& r) { r.velocityScale = -3.0f; }), {cv(0x90, 60, 1)}},
      {"infinite scale gives 127", {cv(0x90, 60, 1)}, with([](CompiledRoute& r) { r.velocityScale = INFINITY; }), {cv(0x90, 60, 127)}},
      {"scale leaves note-off velocity alone", {cv(0x80, 60, 100)}, with([](CompiledRoute& r) { r.velocityScale = 0.5f; }), {cv(0x80, 60, 100)}},
      {"channelIn 2 / channelOut 9 turns 92 into 99",
       {cv(0x92, 60, 100)},
       with([](CompiledRoute& r) { r.channelIn = 2; r.channelOut = 9; }),
       {cv(0x99, 60, 100)}},
      {"channelIn 2 drops channel 0", {cv(0x90, 60, 100)}, with([](CompiledRoute& r) { r.channelIn = 2; }), {}},
      {"channel filter still passes clock",
       {sys(0xF8)},
       with([](CompiledRoute& r) { r.channelIn = 2; r.channelOut = 9; r.types = MessageTypeSet::of({MessageGroup::system}); }),
       {sys(0xF8)}},
      {"system needs the system bit", {sys(0xF8)}, with([](CompiledRoute& r) { r.types = MessageTypeSet::defaultRoute(); }), {}},
      {"group nibble kept", {cv(0x90, 60, 100, 5)}, with([](CompiledRoute& r) { r.channelOut = 1; }), {cv(0x91, 60, 100, 5)}},
      {"top bits of data bytes dropped", {0x2090BCE4u}, with(none), {cv(0x90, 0x3C, 0x64)}},
      {"note-on with velocity 0x80 is a note-off, never scaled up to 1",
       {cv(0x90, 60, 0x80)},
       with([](CompiledRoute& r) { r.velocityScale = 0.5f; }),
       {cv(0x90, 60, 0)}},
      {"sysex to a sysex route whatever its channels",
       {0x30160001u, 0x02030000u},
       with([](CompiledRoute& r) { r.channelIn = 3; r.channelOut = 4; r.transpose = 7; r.types = MessageTypeSet::of({MessageGroup::sysex}); }),
       {0x30160001u, 0x02030000u}},
      {"sysex not to a route without the bit", {0x30160001u, 0x02030000u}, with([](CompiledRoute& r) { r.types = MessageTypeSet::defaultRoute(); }), {}},
      {"type 4 neither captured nor routed, its two words skipped",
       {0x40903C00u, 0xFFFF0000u, cv(0x90, 61, 1)},
       with(none),
       {cv(0x90, 61, 1)}},
      {"other status nibble counts as system", {cv(0x70, 1, 2)}, with([](CompiledRoute& r) { r.types = MessageTypeSet::of({MessageGroup::system}); }), {cv(0x70, 1, 2)}},
      {"pitch bend group", {cv(0xE3, 0, 64)}, with([](CompiledRoute& r) { r.types = MessageTypeSet::of({MessageGroup::pitchBend}); }), {cv(0xE3, 0, 64)}},
      {"channel pressure is aftertouch", {cv(0xD0, 40, 0)}, with([](CompiledRoute& r) { r.types = MessageTypeSet::of({MessageGroup::aftertouch}); }), {cv(0xD0, 40, 0)}},
      {"program is not control", {cv(0xC0, 3, 0)}, with([](CompiledRoute& r) { r.types = MessageTypeSet::of({MessageGroup::control}); }), {}},
      {"a message past the packet's end ends the packet", {cv(0x90, 60, 1), 0x30160001u}, with(none), {cv(0x90, 60, 1)}},
  };
}

class RoutingTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(RoutingTransform, SendsTheExpectedWords) {
  const TransformCase& c = GetParam();
  StartedEngine e;
  const auto source = e.services.addDeviceSource("Keys", "usb");
  const auto destination = e.services.addDeviceDestination("Synth", "usb");
  CompiledRoute route = c.route;
  route.target = OutputTarget::toEndpoint(destination);
  // bypass is false, so the single route is applied.
  e->installRoutes(table(source, {route}), false);
  e->handleEventList(TestList().packet(0, c.input), source);
  EXPECT_EQ(e.services.sentTo(destination), c.expected) << c.name;
  // Each send call carries all of a target's words for the list, so a routed case makes exactly
  // one call.
  EXPECT_EQ(e.services.sendCount(destination), c.expected.empty() ? 0u : 1u);
}

// Cases are named by index, and PrintTo supplies the readable name in failure output.
INSTANTIATE_TEST_SUITE_P(Table, RoutingTransform, ::testing::ValuesIn(transformCases()),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

// ---- Routing across routes and targets ----------------------------------------------

TEST_F(MIDIEngineRouting, TransposeOutOfRangeSkipsOnlyThatRoute) {
  auto high = routeTo(synth);
  high.transpose = 12;
  // The drums route has no transpose, so it still forwards note 120 unchanged.
  e->installRoutes(table(keys, {high, routeTo(drums)}), false);
  e->handleEventList(TestList().packet(0, {cv(0x90, 120, 100)}), keys);
  EXPECT_TRUE(e.services.sentTo(synth).empty());
  EXPECT_EQ(e.services.sentTo(drums), std::vector<std::uint32_t>{cv(0x90, 120, 100)});
  // A message is captured once, whatever the routes do with it.
  EXPECT_EQ(e->drain().events.size(), 1u);
}

TEST_F(MIDIEngineRouting, WordsPerTargetStandInPacketThenMessageThenRouteOrder) {
  auto up = routeTo(synth);
  up.transpose = 1;
  auto down = routeTo(synth);
  down.transpose = -1;
  e->installRoutes(table(keys, {up, down, routeTo(drums)}), false);
  e->handleEventList(TestList().packet(10, {cv(0x90, 60, 1), cv(0x80, 60, 0)}).packet(20, {cv(0x90, 70, 1)}), keys);
  EXPECT_EQ(e.services.sentTo(synth), (std::vector<std::uint32_t>{cv(0x90, 61, 1), cv(0x90, 59, 1), cv(0x80, 61, 0),
                                                                    cv(0x80, 59, 0), cv(0x90, 71, 1), cv(0x90, 69, 1)}));
  EXPECT_EQ(e.services.sendCount(synth), 1u);  // one call per target
  EXPECT_EQ(e.services.sendCount(drums), 1u);
}

TEST_F(MIDIEngineRouting, SysexReachesEverySysexRoute) {
  auto a = routeTo(synth);
  // Both routes get channel filters to show that sysex ignores them.
  a.channelIn = 0;
  auto b = routeTo(drums);
  b.channelIn = 15;
  b.types = MessageTypeSet::of({MessageGroup::sysex});
  // The endpoint is replaced on the next line; only the target kind matters here.
  auto own = routeTo(0);
  own.target = OutputTarget::ownVirtualSource();
  own.types = MessageTypeSet::defaultRoute();  // no sysex bit
  e->installRoutes(table(keys, {a, b, own}), false);
  e->handleEventList(TestList().packet(0, {0x30160001u, 0x02030000u}), keys);
  const std::vector<std::uint32_t> sysex{0x30160001u, 0x02030000u};
  EXPECT_EQ(e.services.sentTo(synth), sysex);
  EXPECT_EQ(e.services.sentTo(drums), sysex);
  // The own-virtual-source route lacks the sysex bit, so nothing leaves through it.
  EXPECT_TRUE(e.services.sentFromSource(e->refs().virtualSource).empty());
}

TEST_F(MIDIEngineRouting, OwnVirtualSourceTargetLeavesThroughTheVirtualSource) {
  CompiledRoute route;
  route.target = OutputTarget::ownVirtualSource();
  e->installRoutes(table(keys, {route}), false);
  e->handleEventList(TestList().packet(0, {cv(0x91, 1, 2)}), keys);
  EXPECT_EQ(e.services.sentFromSource(e->refs().virtualSource), std::vector<std::uint32_t>{cv(0x91, 1, 2)});
}

TEST_F(MIDIEngineRouting, BypassAndUnknownSourceRouteNothingButStillCapture) {
  // With bypass set, routing is off while capture continues.
  e->installRoutes(table(keys, {routeTo(synth)}), true);
  e->handleEventList(TestList().packet(0, {cv(0x90, 60, 1)}), keys);
  e->installRoutes(table(keys, {routeTo(synth)}), false);
  // Source 999 has no entry in the table, so no route applies.
  e->handleEventList(TestList().packet(0, {cv(0x90, 60, 1)}), 999);
  EXPECT_EQ(e.services.totalSendCalls(), 0u);
  // Both calls are still captured.
  EXPECT_EQ(e->drain().events.size(), 2u);
}

// ---- Capture ---------------------------------------------------------------------

TEST_F(MIDIEngineRouting, CapturesWithPacketStampsOrArrivalTime) {
  // Packets: 777 with a note and a two-word sysex, 0 with clock, an empty one, and 888 with a
  // two-word type 4 message, a one-word zero word and a control change. The stamp 0 is replaced by
  // arrival, while the type 4 words, the zero word and the empty packet capture nothing.
  e->handleEventList(
      TestList().packet(777, {cv(0x90, 60, 1), 0x30160001u, 0x02030000u}).packet(0, {sys(0xF8)}).packet(0, {}).packet(
          888, {0x40903C00u, 0u, 0x00000000u, cv(0xB0, 1, 2)}),
      keys);
  const auto drained = e->drain();
  // The fields are time, source, first word, second word (0 for one-word messages) and batch. A
  // single call gives batch 1 throughout.
  const std::vector<CapturedEvent> expected = {
      {777, keys, cv(0x90, 60, 1), 0, 1},
      {777, keys, 0x30160001u, 0x02030000u, 1},
      {arrival, keys, sys(0xF8), 0, 1},
      {888, keys, cv(0xB0, 1, 2), 0, 1},
  };
  EXPECT_EQ(drained.events, expected);
  // Activity holds the source's arrival time, not a packet stamp.
  EXPECT_EQ(drained.activity.at(keys), arrival);
  EXPECT_EQ(drained.dropped, 0);
}

TEST_F(MIDIEngineRouting, CapturedWordsHaveTheirDataBytesMaskedAsTheRoutesSeeThem) {
  // Each data byte above 0x7F loses its top bit: velocity 0x80 becomes 0, the sysex bytes 0x81 to
  // 0x85 become 0x01 to 0x05, and 0xFF, 0x80 become 0x7F, 0.
  e->handleEventList(TestList().packet(777, {cv(0x90, 60, 0x80), 0x30160081u, 0x82838485u, sys(0xF2, 0xFF, 0x80)}),
                     keys);
  const std::vector<CapturedEvent> expected = {
      {777, keys, cv(0x90, 60, 0), 0, 1},
      {777, keys, 0x30160001u, 0x02030405u, 1},
      {777, keys, sys(0xF2, 0x7F, 0), 0, 1},
  };
  EXPECT_EQ(e->drain().events, expected);
}

TEST_F(MIDIEngineRouting, BatchNumbersCountEveryCallEvenEmptyOnes) {
  e->handleEventList(TestList().packet(1, {cv(0x90, 1, 1)}), keys);
  e->handleEventList(TestList().packet(1, {0x00000000u, 0x40903C00u, 0u}), keys);  // captures nothing
  e->handleEventList(TestList().packet(1, {cv(0x90, 2, 1)}), keys);
  const auto drained = e->drain();
  ASSERT_EQ(drained.events.size(), 2u);
  // Batches start at 1 and the empty call still uses 2, so the third call's event is batch 3.
  EXPECT_EQ(drained.events[0].batch, 1u);
  EXPECT_EQ(drained.events[1].batch, 3u);
}

TEST_F(MIDIEngineRouting, NothingRecordedForACallThatCapturesNothing) {
  // A failing target is set so that any attempted send would show up as a failure.
  e.services.setSendStatus(synth, status::sendFailed);
  e->installRoutes(table(keys, {routeTo(synth)}), false);
  e->handleEventList(TestList().packet(0, {0x00000000u, 0x40903C00u, 0u}), keys);
  const auto drained = e->drain();
  EXPECT_TRUE(drained.events.empty());
  EXPECT_TRUE(drained.activity.empty());
  EXPECT_TRUE(drained.sendFailures.empty());
  EXPECT_EQ(e.services.totalSendCalls(), 0u);
}

TEST_F(MIDIEngineRouting, DrainTwiceGivesNoEventsTheSecondTimeButTheSameActivity) {
  e->handleEventList(TestList().packet(0, {cv(0x90, 1, 1)}), keys);
  const auto first = e->drain();
  const auto second = e->drain();
  EXPECT_EQ(first.events.size(), 1u);
  EXPECT_TRUE(second.events.empty());
  // Only events are consumed by a drain; activity is kept across drains.
  EXPECT_EQ(second.activity, first.activity);
  EXPECT_EQ(second.dropped, 0);
}

TEST_F(MIDIEngineRouting, InputTheServiceLostCountsAsDroppedOnce) {
  // Lost input is added to the next drain's dropped count and then reset.
  e.services.loseInput(3);
  EXPECT_EQ(e->drain().dropped, 3);
  EXPECT_EQ(e->drain().dropped, 0);
  e.services.loseInput(1);
  EXPECT_EQ(e->drain().dropped, 1);
}

TEST_F(MIDIEngineRouting, InboxCapDropsTheOldestAndCountsThem) {
  // First cap - 10 events, then 20 more, making cap + 10 in all, so the 10 oldest go. The first
  // call keeps cap - 20 events, which puts the second call's first event at index cap - 20.
  std::vector<std::uint32_t> words(MIDIEngine::inboxCap - 10, sys(0xF8));
  e->handleEventList(TestList().packet(1, words), keys);
  std::vector<std::uint32_t> more(20, cv(0x90, 60, 1));
  e->handleEventList(TestList().packet(2, more), keys);
  const auto drained = e->drain();
  EXPECT_EQ(drained.events.size(), MIDIEngine::inboxCap);
  EXPECT_EQ(drained.dropped, 10);
  EXPECT_EQ(drained.events.front().word0, sys(0xF8));
  EXPECT_EQ(drained.events.front().batch, 1u);
  EXPECT_EQ(drained.events.back().word0, cv(0x90, 60, 1));
  EXPECT_EQ(drained.events[MIDIEngine::inboxCap - 20].batch, 2u);
}

TEST_F(MIDIEngineRouting, DroppedCountsOnlyTheEventsReallyRemoved) {
  // 5 waiting, then one call of cap + 3: only the 5 can go; the call keeps all of its own.
  e->handleEventList(TestList().packet(1, std::vector<std::uint32_t>(5, sys(0xF8))), keys);
  e->handleEventList(TestList().packet(2, std::vector<std::uint32_t>(MIDIEngine::inboxCap + 3, sys(0xFE))), keys);
  auto drained = e->drain();
  EXPECT_EQ(drained.dropped, 5);
  // A single call larger than the cap is kept whole, so one drain can hold more than cap events.
  EXPECT_EQ(drained.events.size(), MIDIEngine::inboxCap + 3);
  // The next call trims back to the cap.
  e->handleEventList(TestList().packet(1, std::vector<std::uint32_t>(MIDIEngine::inboxCap, sys(0xF8))), keys);
  e->handleEventList(TestList().packet(1, std::vector<std::uint32_t>(7, sys(0xFA))), keys);
  drained = e->drain();
  EXPECT_EQ(drained.dropped, 7);
  // cap events are waiting and 7 new ones arrive, so the 7 oldest waiting events are dropped.
  EXPECT_EQ(drained.events.size(), MIDIEngine::inboxCap);
  EXPECT_EQ(drained.events.back().word0, sys(0xFA));
}

TEST_F(MIDIEngineRouting, RingWrapsAcrossManyDrains) {
  std::uint32_t note = 0;
  // Each round adds 7 × 9000 = 63000 notes before draining, more than the cap as the size check
  // shows. The ring therefore wraps many times across rounds.
  for (int round = 0; round < 5; ++round) {
    for (int call = 0; call < 7; ++call) {
      std::vector<std::uint32_t> words;
      for (int i = 0; i < 9000; ++i) words.push_back(cv(0x90, note++ % 128, 1));
      e->handleEventList(TestList().packet(1, words), keys);
    }
    const auto drained = e->drain();
    ASSERT_EQ(drained.events.size(), MIDIEngine::inboxCap);
    EXPECT_EQ(drained.dropped, 7 * 9000 - static_cast<std::int64_t>(MIDIEngine::inboxCap));
    // The last event is the last note sent and the first is cap notes earlier, so the newest
    // events are the ones kept.
    EXPECT_EQ(drained.events.back().word0, cv(0x90, (note - 1) % 128, 1));
    EXPECT_EQ(drained.events.front().word0, cv(0x90, (note - MIDIEngine::inboxCap) % 128, 1));
  }
}

TEST_F(MIDIEngineRouting, FailuresAreKeptPerBatchUntilDrained) {
  // Batch 1: synth fails, while drums and the own virtual source succeed.
  e.services.setSendStatus(synth, status::sendFailed);
  CompiledRoute own;
  own.target = OutputTarget::ownVirtualSource();
  e->installRoutes(table(keys, {routeTo(synth), routeTo(drums), own}), false);
  e->handleEventList(TestList().packet(0, {cv(0x90, 1, 1)}), keys);  // batch 1
  e.services.setSendStatus(synth, 0);
  // Batch 2: synth succeeds again, and the virtual source's receive now fails.
  e.services.setReceivedStatus(e->refs().virtualSource, status::notPermitted);
  e->handleEventList(TestList().packet(0, {cv(0x90, 1, 1)}), keys);  // batch 2
  auto drained = e->drain();
  ASSERT_EQ(drained.sendFailures.size(), 2u);
  // Only failing targets appear, keyed by batch and then by target.
  EXPECT_EQ(drained.sendFailures.at(1), (std::unordered_map<OutputTarget, midi::Status>{
                                            {OutputTarget::toEndpoint(synth), status::sendFailed}}));
  EXPECT_EQ(drained.sendFailures.at(2), (std::unordered_map<OutputTarget, midi::Status>{
                                            {OutputTarget::ownVirtualSource(), status::notPermitted}}));
  // Draining hands the failures over, so the next drain has none.
  EXPECT_TRUE(e->drain().sendFailures.empty());
}

// ---- Send --------------------------------------------------------------------------

TEST_F(MIDIEngineRouting, SendBuildsOneListMessageByMessage) {
  // An empty send returns ok without calling the service.
  EXPECT_EQ(e->send({}, OutputTarget::toEndpoint(synth)), status::ok);
  EXPECT_EQ(e.services.totalSendCalls(), 0u);
  // Mixes one-word and two-word messages, including a type 4 message that the receive path would
  // skip; send passes all of them through.
  const std::vector<std::uint32_t> words{cv(0x90, 1, 2), 0x30160001u, 0x02030000u, 0x40903C00u, 5u, sys(0xF8)};
  EXPECT_EQ(e->send(words, OutputTarget::toEndpoint(synth)), status::ok);
  EXPECT_EQ(e.services.sentTo(synth), words);
  // A truncated last message is capped at the words that remain.
  EXPECT_EQ(e->send(std::vector<std::uint32_t>{0x30160001u}, OutputTarget::toEndpoint(drums)), status::ok);
  EXPECT_EQ(e.services.sentTo(drums), std::vector<std::uint32_t>{0x30160001u});
}

TEST_F(MIDIEngineRouting, LargeSendsGoThroughTheHeapList) {
  // Each size is sent alone after clearing the record, and every size up to 70000 words must
  // arrive intact.
  for (std::size_t count : {84u, 85u, 86u, 300u, 5000u, 70000u}) {
    e.services.clearSent();
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i < count; ++i) words.push_back(cv(0x90, i % 128, 1));
    EXPECT_EQ(e->send(words, OutputTarget::toEndpoint(synth)), status::ok);
    EXPECT_EQ(e.services.sentTo(synth), words) << count;
  }
}

TEST_F(MIDIEngineRouting, SendStatusIsReturned) {
  e.services.setSendStatus(synth, status::sendFailed);
  EXPECT_EQ(e->send(std::vector<std::uint32_t>{cv(0x90, 1, 2)}, OutputTarget::toEndpoint(synth)), status::sendFailed);
}

// Without start, no ports exist, so both send targets give invalidPort and connecting makes no
// service call.
TEST(MIDIEngine, BeforeStartSendReturnsInvalidPortAndConnectDoesNothing) {
  midi::SimulatedMIDIServices services;
  const auto source = services.addDeviceSource("Keys", "usb");
  const auto destination = services.addDeviceDestination("Synth", "usb");
  MIDIEngine engine(services);
  const std::vector<std::uint32_t> words{cv(0x90, 1, 2)};
  EXPECT_EQ(engine.send(words, OutputTarget::toEndpoint(destination)), status::invalidPort);
  EXPECT_EQ(engine.send(words, OutputTarget::ownVirtualSource()), status::invalidPort);
  const std::vector<midi::ObjectRef> sources{source};
  engine.connectSources(sources);
  EXPECT_EQ(services.connectCalls(), 0u);
  EXPECT_EQ(services.totalSendCalls(), 0u);
}

// ---- Route table -----------------------------------------------------------------------

TEST(RouteTable, AllTargetsIsTheSetOfEveryRoutesTarget) {
  RouteTable routes;
  // An empty table has no targets.
  EXPECT_TRUE(routes.allTargets().empty());
  routes.bySource[1] = {routeTo(10), routeTo(11)};
  routes.bySource[2] = {routeTo(10), CompiledRoute{}};
  routes.bySource[3] = {};
  // The default route gets the own virtual source as its target. Endpoint 10 appears twice but is
  // listed once, and source 3's empty list adds nothing.
  routes.bySource[2].back().target = OutputTarget::ownVirtualSource();
  EXPECT_EQ(routes.allTargets(), (std::unordered_set<OutputTarget>{OutputTarget::toEndpoint(10), OutputTarget::toEndpoint(11),
                                                                    OutputTarget::ownVirtualSource()}));
}

// ---- Sources -------------------------------------------------------------------------------

TEST_F(MIDIEngineRouting, ConnectSourcesAddsAndRemoves) {
  const auto pads = e.services.addDeviceSource("Pads", "usb");
  const auto bus = e.services.addLoopbackBus("Bus 1");
  const auto input = e->refs().input;
  // keys is listed twice but connected once.
  std::vector<midi::ObjectRef> sources{keys, pads, keys};
  e->connectSources(sources);
  EXPECT_EQ(e.services.connections(input),
            (std::vector<midi::SimulatedMIDIServices::Connection>{{keys, keys}, {pads, pads}}));
  sources = {pads, bus.source};
  // Switching to pads and the bus source disconnects only keys and connects only the bus source;
  // pads stays connected.
  e->connectSources(sources);
  EXPECT_EQ(e.services.connections(input),
            (std::vector<midi::SimulatedMIDIServices::Connection>{{pads, pads}, {bus.source, bus.source}}));
  EXPECT_EQ(e.services.disconnectCalls(), 1u);
  // Three connects in all: keys, pads, then the bus source.
  EXPECT_EQ(e.services.connectCalls(), 3u);
  e->connectSources(sources);  // unchanged: no calls
  EXPECT_EQ(e.services.connectCalls(), 3u);
  // An empty list disconnects everything.
  e->connectSources({});
  EXPECT_TRUE(e.services.connections(input).empty());
}

TEST_F(MIDIEngineRouting, AFailedConnectIsTriedAgainNextTime) {
  // A refused connect isn't remembered as connected, so the next identical call tries again.
  e.services.setConnectStatus(keys, status::notPermitted);
  const std::vector<midi::ObjectRef> sources{keys};
  e->connectSources(sources);
  EXPECT_FALSE(e.services.isConnected(e->refs().input, keys));
  e.services.setConnectStatus(keys, 0);
  e->connectSources(sources);
  EXPECT_TRUE(e.services.isConnected(e->refs().input, keys));
  EXPECT_EQ(e.services.connectCalls(), 2u);
}

TEST_F(MIDIEngineRouting, ConnectedSourceTrafficReachesTheEngineWithItsReference) {
  const std::vector<midi::ObjectRef> sources{keys};
  e->connectSources(sources);
  EXPECT_EQ(e.services.deliver(keys, TestList().packet(3, {cv(0x90, 1, 1)})), 1u);
  const auto drained = e->drain();
  ASSERT_EQ(drained.events.size(), 1u);
  // The connection carries keys' reference into the capture.
  EXPECT_EQ(drained.events[0].source, keys);
}

TEST_F(MIDIEngineRouting, VirtualDestinationTrafficCarriesItsReference) {
  const auto destination = e->refs().virtualDestination;
  EXPECT_TRUE(e.services.deliverToDestination(destination, TestList().packet(3, {cv(0x90, 1, 1)})));
  const auto drained = e->drain();
  ASSERT_EQ(drained.events.size(), 1u);
  // Once the engine is started, lists sent to the virtual destination are captured with its
  // reference as their source.
  EXPECT_EQ(drained.events[0].source, destination);
}

TEST_F(MIDIEngineRouting, RoutedWordsComeBackThroughALoopbackBus) {
  const auto bus = e.services.addLoopbackBus("Bus 1");
  const std::vector<midi::ObjectRef> sources{keys, bus.source};
  e->connectSources(sources);
  // The note goes to the bus destination. deliverPending passes it to the bus source, which is
  // connected, so the note is captured a second time.
  e->installRoutes(table(keys, {routeTo(bus.destination)}), false);
  e.services.deliver(keys, TestList().packet(3, {cv(0x90, 1, 1)}));
  EXPECT_EQ(e.services.deliverPending(), 1u);
  const auto drained = e->drain();
  // First comes the original from keys, then the looped copy.
  ASSERT_EQ(drained.events.size(), 2u);
  EXPECT_EQ(drained.events[1].source, bus.source);
  EXPECT_EQ(drained.events[1].word0, cv(0x90, 1, 1));
}

TEST_F(MIDIEngineRouting, RenameVirtualEndpoints) {
  // An empty name is applied as it is.
  e->renameVirtualEndpoints("Out 2", "");
  EXPECT_EQ(e.services.nameOf(e->refs().virtualSource), "Out 2");
  EXPECT_EQ(e.services.nameOf(e->refs().virtualDestination), "");
}

TEST(MIDIEngine, RenameBeforeStartDoesNothing) {
  midi::SimulatedMIDIServices services;
  MIDIEngine engine(services);
  // Without start there is nothing to rename, and no endpoint is created.
  engine.renameVirtualEndpoints("a", "b");
  EXPECT_EQ(services.sourceCount(), 0u);
}

// ---- Concurrency ---------------------------------------------------------------------------------

TEST(MIDIEngineConcurrency, DeliveryThreadWhileTheMainThreadDrainsAndInstallsRoutes) {
  StartedEngine e;
  const auto keys = e.services.addDeviceSource("Keys", "usb");
  const auto synth = e.services.addDeviceDestination("Synth", "usb");
  // Sent words are not stored, so the thousands of routed sends don't fill the record.
  e.services.setRecordingSent(false);
  const std::vector<midi::ObjectRef> sources{keys};
  e->connectSources(sources);
  e.services.startDeliveryThread();

  constexpr int lists = 3000;
  constexpr int perList = 16;
  std::atomic<bool> done{false};
  // Posts 3000 lists of 16 notes from another thread, while the main thread keeps changing routes
  // and draining.
  std::thread poster([&] {
    std::vector<std::uint32_t> words;
    for (int i = 0; i < perList; ++i) words.push_back(cv(0x90, static_cast<std::uint32_t>(i), 1));
    const TestList list = TestList().packet(0, words);
    for (int i = 0; i < lists; ++i) e.services.post(keys, list);
    done = true;
  });

  std::size_t received = 0;
  std::uint64_t lastBatch = 0;
  int installs = 0;
  // Runs until the poster is done and the service has nothing pending.
  while (!done || e.services.pendingCount() > 0) {
    auto routes = std::make_shared<RouteTable>();
    // Every second install routes keys twice to synth and the others install an empty table; every
    // third install also sets bypass.
    if (installs % 2 == 0) routes->bySource[keys] = {routeTo(synth), routeTo(synth)};
    e->installRoutes(routes, installs % 3 == 0);
    ++installs;
    const auto drained = e->drain();
    // Each drain must see no drops, and batch numbers that never go backwards.
    EXPECT_EQ(drained.dropped, 0);
    for (const auto& event : drained.events) {
      EXPECT_GE(event.batch, lastBatch);
      lastBatch = event.batch;
    }
    received += drained.events.size();
  }
  poster.join();
  // Waits for any list the delivery thread is still handing over before the final drain.
  e.services.waitUntilDelivered();
  const auto last = e->drain();
  received += last.events.size();
  if (!last.events.empty()) lastBatch = last.events.back().batch;
  EXPECT_EQ(received, static_cast<std::size_t>(lists * perList));
  // Each posted list is one call, so the last batch is 3000, and all 3000 × 16 = 48000 events must
  // have arrived.
  EXPECT_EQ(lastBatch, static_cast<std::uint64_t>(lists));
  e.services.stopDeliveryThread();
}

TEST(MIDIEngineConcurrency, DestroyingTheEngineStopsItsCallbacks) {
  midi::SimulatedMIDIServices services;
  const auto keys = services.addDeviceSource("Keys", "usb");
  services.startDeliveryThread();
  for (int round = 0; round < 20; ++round) {
    auto engine = std::make_unique<MIDIEngine>(services);
    ASSERT_TRUE(std::holds_alternative<EngineStartIDs>(engine->start({"Out", "In", 0, 0, {}})));
    const std::vector<midi::ObjectRef> sources{keys};
    engine->connectSources(sources);
    for (int i = 0; i < 50; ++i) services.post(keys, TestList().packet(0, {cv(0x90, 1, 1)}));
    engine.reset();  // while lists are still being delivered
  }
  services.waitUntilDelivered();
  services.stopDeliveryThread();
  // No client is left after all rounds, so each destroyed engine disposed of its own.
  EXPECT_TRUE(services.clients().empty());
}

}  // namespace
}  // namespace korvane
