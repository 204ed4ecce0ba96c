// The hits of copies held behind a SysEx, fed drain by drain as the engine
// reports them: ranges of batches, results that come before the record that
// their copies were held.
#include <gtest/gtest.h>

#include "model/HeldDeliveries.h"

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

}  // namespace
}  // namespace korvane
