// Holding messages behind a routed SysEx, and letting them go at its end,
// allocates nothing once the receive path has warmed up: the gate's storage
// is reserved when routes are installed. Its own program: it counts
// allocations (AllocationCounter.h).

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/MIDIEngine.h"
#include "tests/engine/AllocationCounter.h"
#include "tests/engine/EngineTestSupport.h"

namespace korvane {
namespace {

using testing::cv;
using testing::StartedEngine;
using testing::TestList;

// Every message of the sources to the synth.
void routeToSynth(MIDIEngine& engine, std::initializer_list<midi::ObjectRef> sources, midi::ObjectRef synth) {
  auto routes = std::make_shared<RouteTable>();
  for (auto source : sources) {
    CompiledRoute route;
    route.target = OutputTarget::toEndpoint(synth);
    route.types = MessageTypeSet::all();
    routes->bySource[source] = {route};
  }
  engine.installRoutes(routes, false);
}

TEST(HoldAllocation, HoldingAndReleasingAllocatesNothing) {
  StartedEngine e;
  e.services.setRecordingSent(false);
  const auto librarian = e.services.addDeviceSource("Librarian", "usb");
  const auto keys = e.services.addDeviceSource("Keys", "usb");
  const auto synth = e.services.addDeviceDestination("Synth", "usb");
  routeToSynth(*e, {librarian, keys}, synth);
  const TestList start = TestList().packet(0, {0x30160000u, 0});
  const TestList end = TestList().packet(0, {0x30360000u, 0});
  std::vector<std::uint32_t> notes;
  for (std::uint32_t i = 0; i < 16; ++i) notes.push_back(cv(0x90, i, 100));
  const TestList chord = TestList().packet(0, notes);
  // Warmed up without SysEx: the thread's scratch, the inbox, the activity entry.
  for (int i = 0; i < 3; ++i) {
    e->handleEventList(chord, librarian);
    e->handleEventList(chord, keys);
    e->drain();
  }
  const long before = allocations.load();
  for (int i = 0; i < 20; ++i) {
    e->handleEventList(start, librarian);
    for (int k = 0; k < 40; ++k) e->handleEventList(chord, keys);  // 640 held
    e->handleEventList(end, librarian);
  }
  EXPECT_EQ(allocations.load() - before, 0);
}

// A release to a hardware port at its cable's pace, whose results find no
// room left between two drains (each goes with the other status than the one
// before, so none joins another): the gate keeps them, and holds what comes,
// without allocating either.
TEST(HoldAllocation, APacedReleaseWhoseResultsWaitForRoomAllocatesNothing) {
  StartedEngine e;
  e.services.setRecordingSent(false);
  e.services.pinHostTime(1'000'000'000);
  const auto librarian = e.services.addDeviceSource("Librarian", "usb");
  const auto keys = e.services.addDeviceSource("Keys", "usb");
  const auto synth = e.services.addCableDestination("Synth", "din");
  routeToSynth(*e, {librarian, keys}, synth);
  const TestList note = TestList().packet(0, {cv(0x90, 60, 100)});
  for (int i = 0; i < 3; ++i) {
    e->handleEventList(note, keys);
    e->drain();
  }
  e->handleEventList(TestList().packet(0, {0x30160000u, 0}), librarian);
  for (int i = 0; i < 600; ++i) e->handleEventList(note, keys);
  e->handleEventList(TestList().packet(0, {0x30360000u, 0}), librarian);
  const long before = allocations.load();
  for (std::size_t i = 0; i < MIDIEngine::heldCopiesCap + 500; ++i) {
    e.services.setSendStatus(synth, i % 2 == 0 ? midi::status::sendFailed : midi::status::ok);
    e.services.advanceHostTime(960'000);  // a note's three bytes on the cable
    e->handleEventList(note, keys);
  }
  EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
}  // namespace korvane
