// The hits of copies held behind a SysEx, fed drain by drain as the engine
// reports them: ranges of batches, results that come before the record that
// their copies were held.
#include <gtest/gtest.h>

#include "model/HeldDeliveries.h"

#include <memory>
#include <variant>
#include <vector>

#include "engine/DestinationGate.h"
#include "engine/MIDIEngine.h"
#include "platform/midi/SimulatedMIDIServices.h"

namespace korvane {
namespace {

using Delivery = RouteHit::Delivery;

const OutputTarget synth = OutputTarget::toEndpoint(7), other = OutputTarget::toEndpoint(8);
constexpr std::uint32_t note = 0x20903C64u;
const Delivery refused = Delivery::failed(midi::status::sendFailed);

HeldCopy held(std::uint64_t first, std::uint64_t last, OutputTarget target) { return {first, last, target, false}; }
HeldCopy settled(std::uint64_t first, std::uint64_t last, OutputTarget target, midi::Status status) {
  return {first, last, target, true, status};
}

// A copy can go out (from another thread) before its receive call records that
// it was held, and that call can take several drains to finish: its result
// waits for the record, however many drains pass.
TEST(HeldDeliveries, AResultThatComesBeforeItsHeldRecordWaitsForIt) {
  for (const int drainsBetween : {0, 1, 3}) {
    HeldDeliveries deliveries;
    deliveries.take({settled(5, 5, synth, midi::status::sendFailed)}, 4);  // the call of batch 5 is under way
    EXPECT_TRUE(deliveries.settle().empty());
    for (int drain = 0; drain < drainsBetween; ++drain) {
      deliveries.take({}, 4);
      EXPECT_TRUE(deliveries.settle().empty());
    }
    deliveries.take({held(5, 5, synth)}, 5);
    EXPECT_EQ(deliveries.deliveryFor(5, synth, note, 1, 0), refused) << drainsBetween;
    EXPECT_TRUE(deliveries.settle().empty());
    EXPECT_EQ(deliveries.awaitedCount(), 0u);
  }
}

// Held and settled by ranges: each hit takes the result of the range that
// holds its batch, on its own output; batches outside every held range, and
// real-time messages, were not held.
TEST(HeldDeliveries, EachHitTakesTheResultOfItsOwnRange) {
  HeldDeliveries deliveries;
  deliveries.take({held(10, 20'009, synth), held(15, 15, other)}, 20'009);
  for (std::uint64_t batch = 10; batch < 20'010; ++batch) {
    EXPECT_EQ(deliveries.deliveryFor(batch, synth, note, static_cast<std::int64_t>(batch), 0), Delivery::heldBySysEx());
  }
  EXPECT_EQ(deliveries.deliveryFor(15, other, note, 15, 1), Delivery::heldBySysEx());
  EXPECT_EQ(deliveries.deliveryFor(9, synth, note, 9, 0), std::nullopt);
  EXPECT_EQ(deliveries.deliveryFor(20'010, synth, note, 20'010, 0), std::nullopt);
  EXPECT_EQ(deliveries.deliveryFor(16, other, note, 16, 0), std::nullopt);
  EXPECT_EQ(deliveries.deliveryFor(11, synth, 0x10F80000u, 11, 1), std::nullopt) << "a clock passes the hold";
  EXPECT_TRUE(deliveries.settle().empty());
  EXPECT_EQ(deliveries.awaitedCount(), 20'001u);

  deliveries.take({settled(10, 15'000, synth, midi::status::ok), settled(15'001, 20'009, synth, midi::status::sendFailed)},
                  20'009);
  std::size_t sent = 0, failed = 0;
  for (const auto& update : deliveries.settle()) {
    ASSERT_EQ(update.hitIndex, 0);
    const bool early = update.entryID <= 15'000;
    EXPECT_EQ(update.delivery, early ? Delivery::accepted() : refused) << update.entryID;
    (early ? sent : failed) += 1;
  }
  EXPECT_EQ(sent, 14'991u);
  EXPECT_EQ(failed, 5'009u);
  EXPECT_EQ(deliveries.awaitedCount(), 1u) << "the copy to the other output still waits";
  deliveries.take({settled(15, 15, other, midi::status::ok)}, 20'009);
  EXPECT_EQ(deliveries.settle(), (std::vector<HeldDeliveries::Update>{{15, 1, Delivery::accepted()}}));
  EXPECT_EQ(deliveries.awaitedCount(), 0u);
}

// Held copies whose results change from one to the next (a destination that
// refuses now and then) make a settled record each: many more than a drain
// has room for, when the drains come seldom. Every hit of a held copy still
// ends in its own result, drain by drain, however many piled up.
TEST(HeldDeliveries, EveryHeldHitEndsInItsResultHoweverManyRecordsPileUp) {
  midi::SimulatedMIDIServices services;
  services.pinHostTime(1'000'000'000);
  auto engine = std::make_unique<MIDIEngine>(services);
  ASSERT_TRUE(std::holds_alternative<EngineStartIDs>(engine->start({"Out", "In", 0, 0, {}})));
  const midi::ObjectRef librarian = services.addDeviceSource("Librarian", "usb");
  const midi::ObjectRef keys = services.addDeviceSource("Keys", "usb");
  const midi::ObjectRef port = services.addDeviceDestination("Synth", "usb");
  const OutputTarget target = OutputTarget::toEndpoint(port);
  auto routes = std::make_shared<RouteTable>();
  for (const midi::ObjectRef source : {librarian, keys}) {
    CompiledRoute route;
    route.target = target;
    route.types = MessageTypeSet::all();
    routes->bySource[source] = {route};
  }
  engine->installRoutes(routes, false);
  auto from = [&](midi::ObjectRef source, std::vector<std::uint32_t> words) {
    std::vector<std::uint32_t> list{0, 0, static_cast<std::uint32_t>(words.size())};
    list.insert(list.end(), words.begin(), words.end());
    engine->handleEventList(midi::EventList(midi::Protocol::midi1, list, 1), source);
  };

  HeldDeliveries deliveries;
  std::size_t hits = 0, unknown = 0, accepted = 0, failed = 0;
  auto count = [&](const Delivery& delivery) { (delivery == Delivery::accepted() ? accepted : failed) += 1; };
  auto drain = [&] {
    const DrainResult drained = engine->drain();
    deliveries.take(drained.heldCopies, drained.recordedThrough);
    for (const CapturedEvent& event : drained.events) {
      if (event.source != keys) continue;
      ++hits;
      const auto delivery = deliveries.deliveryFor(event.batch, target, event.word0,
                                                   static_cast<std::int64_t>(event.batch), 0);
      if (!delivery) {
        ++unknown;
      } else if (*delivery != Delivery::heldBySysEx()) {
        count(*delivery);  // its result came in this drain
      }
    }
    for (const auto& update : deliveries.settle()) count(update.delivery);
  };

  from(librarian, {0x30160000u, 0});  // a SysEx opens: the keys' notes wait
  constexpr std::size_t waiting = 600;
  for (std::size_t n = 0; n < waiting; ++n) from(keys, {note});
  from(librarian, {0x30360000u, 0});  // its end: the first of them go at once
  // Then one note out per note in, each going out with the opposite result
  // of the one before: a settled record each, all between two drains.
  constexpr std::size_t alternating = MIDIEngine::heldCopiesCap + 2000;
  for (std::size_t n = 0; n < alternating; ++n) {
    services.setSendStatus(port, n % 2 == 0 ? midi::status::sendFailed : midi::status::ok);
    services.advanceHostTime(1'000'000'000 / DestinationGate::releasePerSecond);
    from(keys, {note});
  }
  services.setSendStatus(port, midi::status::ok);
  for (int drains = 0; drains < 1000 && (hits == 0 || deliveries.awaitedCount() != 0); ++drains) {
    drain();
    services.advanceHostTime(33'000'000);
  }
  EXPECT_EQ(hits, waiting + alternating);
  EXPECT_EQ(unknown, 0u) << "hits of held copies not known as held";
  EXPECT_EQ(deliveries.awaitedCount(), 0u) << "hits waiting for ever";
  EXPECT_EQ(accepted + failed, hits);
  std::size_t notesSent = 0;
  for (const std::uint32_t word : services.sentTo(port)) notesSent += word == note ? 1 : 0;
  EXPECT_EQ(accepted, notesSent) << "a hit told its copy went out that didn't, or the other way";
  EXPECT_GT(failed, MIDIEngine::heldCopiesCap / 4);
}

}  // namespace
}  // namespace korvane
