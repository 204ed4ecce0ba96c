// Routed SysEx kept whole: while one source's SysEx is on its way to a
// destination, other sources' messages to it wait for its end (real-time ones
// pass), within a time and a count limit. On the simulated service, whose
// record of what was sent is the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/DestinationGate.h"
#include "engine/MIDIEngine.h"
#include "tests/engine/EngineTestSupport.h"

namespace korvane {
namespace {

using testing::cv;
using testing::StartedEngine;
using testing::sys;
using testing::TestList;
using Words = std::vector<std::uint32_t>;

constexpr midi::HostTime start = 1'000'000'000;

// The packets of a 7-bit SysEx message with `bytes` data bytes (tagged by `tag`).
Words sysexPackets(std::size_t bytes, std::uint32_t tag = 0) {
  Words words;
  for (std::size_t offset = 0; offset < bytes || offset == 0; offset += 6) {
    const std::size_t count = std::min<std::size_t>(6, bytes - offset);
    const bool first = offset == 0, last = offset + count >= bytes;
    const std::uint32_t status = first && last ? 0 : first ? 1 : last ? 3 : 2;
    words.push_back(0x30000000u | status << 20 | std::uint32_t(count) << 16 | (tag & 0x7F) << 8);
    words.push_back(std::uint32_t(offset & 0x7F) << 24);
    if (last) break;
  }
  return words;
}

// Single packets: start, continue and end of a message.
constexpr std::uint32_t sxStart = 0x30160000u, sxContinue = 0x30260000u, sxEnd = 0x30360000u, sxComplete = 0x30060000u;
constexpr std::uint32_t cutEnd = 0x30300000u;  // the end the gate gives a SysEx it cuts short

// What went out, read as a receiver would: whole SysEx messages, SysEx cut by
// another message, and the other messages in order.
struct Wire {
  std::size_t whole = 0, cut = 0;
  Words others;
};
Wire read(const Words& words) {
  Wire wire;
  bool open = false;
  for (std::size_t i = 0; i < words.size(); i += umpWordCount(words[i])) {
    const std::uint32_t w = words[i];
    if (w >> 28 == 3) {
      const std::uint32_t status = (w >> 20) & 0xF;
      if (status == 0 || status == 3) {
        if (open || status == 0) ++wire.whole;
        open = false;
      } else {
        open = true;
      }
      continue;
    }
    if (!(w >> 28 == 1 && ((w >> 16) & 0xFF) >= 0xF8)) {
      if (open) ++wire.cut;
      open = false;
    }
    wire.others.push_back(w);
  }
  return wire;
}

CompiledRoute routeTo(midi::ObjectRef destination) {
  CompiledRoute route;
  route.target = OutputTarget::toEndpoint(destination);
  route.types = MessageTypeSet::all();
  return route;
}

// Three inputs (a SysEx librarian, a keyboard and a pad box) routed to one synth.
struct Studio {
  StartedEngine e;
  midi::ObjectRef librarian = e.services.addDeviceSource("Librarian", "usb");
  midi::ObjectRef keys = e.services.addDeviceSource("Keys", "usb");
  midi::ObjectRef pads = e.services.addDeviceSource("Pads", "usb");
  midi::ObjectRef synth = e.services.addDeviceDestination("Synth", "usb");

  Studio() {
    e.services.pinHostTime(start);
    auto routes = std::make_shared<RouteTable>();
    for (auto source : {librarian, keys, pads}) routes->bySource[source] = {routeTo(synth)};
    e->installRoutes(routes, false);
  }
  void from(midi::ObjectRef source, const Words& words) { e->handleEventList(TestList().packet(0, words), source); }
  Words sent() const { return e.services.sentTo(synth); }
};

// The case: 20 messages of 2 KiB, each in 8 pieces, with a note and a
// clock from the keyboard after every piece.
TEST(SysExHold, PiecesOfARoutedSysExStayTogetherAndTheNotesFollowInOrder) {
  Studio studio;
  auto& e = studio.e;
  auto from = [&](midi::ObjectRef source, const Words& words) { studio.from(source, words); };
  auto sent = [&] { return studio.sent(); };
  const auto librarian = studio.librarian, keys = studio.keys;
  constexpr std::size_t messages = 20, pieces = 8;
  Words notes;
  for (std::size_t m = 0; m < messages; ++m) {
    const Words message = sysexPackets(2046, static_cast<std::uint32_t>(m));
    const std::size_t packets = message.size() / 2;
    for (std::size_t p = 0; p < pieces; ++p) {
      const auto first = static_cast<std::ptrdiff_t>(2 * (p * packets / pieces));
      const auto last = static_cast<std::ptrdiff_t>(2 * ((p + 1) * packets / pieces));
      from(librarian, Words(message.begin() + first, message.begin() + last));
      const std::uint32_t note = cv(0x90, static_cast<std::uint32_t>((m * pieces + p) % 128), 100);
      notes.push_back(note);
      from(keys, {note, sys(0xF8)});
    }
  }
  const Wire wire = read(sent());
  EXPECT_EQ(wire.whole, messages);
  EXPECT_EQ(wire.cut, 0u);
  Words routedNotes;
  std::size_t clocks = 0;
  for (auto w : wire.others) (w >> 28 == 2 ? routedNotes.push_back(w) : void(++clocks));
  EXPECT_EQ(routedNotes, notes);
  EXPECT_EQ(clocks, messages * pieces);
  // The clocks were not held: the first one went out inside the first message.
  const Words out = sent();
  const auto firstClock = std::find(out.begin(), out.end(), sys(0xF8));
  const auto firstEnd = std::find_if(out.begin(), out.end(), [](std::uint32_t w) { return w >> 28 == 3 && ((w >> 20) & 0xF) == 3; });
  EXPECT_LT(firstClock, firstEnd);
  EXPECT_EQ(e->drain().dropped, 0);
}

TEST(SysExHold, WhatWaitsAndWhatGoesAtOnce) {
  struct Step {
    char who;  // L librarian, K keys, P pads, S Korvane's own send
    Words words;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Words wire;
  };
  const std::uint32_t n1 = cv(0x90, 1, 1), n2 = cv(0x90, 2, 2), clock = sys(0xF8);
  const std::uint32_t pStart = sxStart | 0x0100, pEnd = sxEnd | 0x0100;  // the pads' own SysEx
  const Case cases[] = {
      {"another source's notes wait for the end, in order",
       {{'L', {sxStart, 0}}, {'K', {n1}}, {'K', {n2}}, {'L', {sxEnd, 0}}},
       {sxStart, 0, sxEnd, 0, n1, n2}},
      {"real-time passes at once", {{'L', {sxStart, 0}}, {'K', {clock, n1}}, {'L', {sxEnd, 0}}}, {sxStart, 0, clock, sxEnd, 0, n1}},
      {"the SysEx's own source goes on", {{'L', {sxStart, 0}}, {'L', {sxContinue, 0}}, {'L', {sxEnd, 0}}}, {sxStart, 0, sxContinue, 0, sxEnd, 0}},
      {"a message of the SysEx's own source ends it, after those held",
       {{'L', {sxStart, 0}}, {'K', {n1}}, {'L', {n2}}},
       {sxStart, 0, n1, n2}},
      {"another source's SysEx waits whole", {{'L', {sxStart, 0}}, {'P', {pStart, 0, pEnd, 0}}, {'L', {sxEnd, 0}}}, {sxStart, 0, sxEnd, 0, pStart, 0, pEnd, 0}},
      {"a held SysEx that opens holds the others in turn",
       {{'L', {sxStart, 0}}, {'P', {pStart, 0}}, {'K', {n1}}, {'L', {sxEnd, 0}}, {'P', {pEnd, 0}}},
       {sxStart, 0, sxEnd, 0, pStart, 0, pEnd, 0, n1}},
      {"the held go right after the end, before what follows it in the same list",
       {{'L', {sxStart, 0}}, {'K', {n1}}, {'L', {sxEnd, 0, n2}}},
       {sxStart, 0, sxEnd, 0, n1, n2}},
      {"Korvane's own send waits too", {{'L', {sxStart, 0}}, {'S', {n1}}, {'L', {sxEnd, 0}}}, {sxStart, 0, sxEnd, 0, n1}},
      {"and its own SysEx in pieces holds the routes", {{'S', {sxStart, 0}}, {'K', {n1}}, {'S', {sxEnd, 0}}}, {sxStart, 0, sxEnd, 0, n1}},
      {"a whole message holds nothing up", {{'L', {sxComplete, 0}}, {'K', {n1}}}, {sxComplete, 0, n1}},
  };
  for (const Case& c : cases) {
    Studio fresh;
    for (const Step& step : c.steps) {
      if (step.who == 'S') {
        EXPECT_EQ(fresh.e->send(step.words, OutputTarget::toEndpoint(fresh.synth)), midi::status::ok) << c.what;
      } else {
        fresh.from(step.who == 'L' ? fresh.librarian : step.who == 'K' ? fresh.keys : fresh.pads, step.words);
      }
    }
    EXPECT_EQ(fresh.sent(), c.wire) << c.what;
  }
}

// A SysEx that never ends holds the others for the limit at most (the wait
// ends on the next drain when no traffic comes), or until the hold is full;
// it is then ended where it stands, counted as dropped, and its rest dropped.
TEST(SysExHold, AWaitEndsAtItsLimits) {
  const std::uint32_t n1 = cv(0x90, 1, 1);
  {
    Studio timed;
    timed.from(timed.librarian, {sxStart, 0});
    timed.e.services.advanceHostTime(1'000'000);
    timed.from(timed.keys, {n1});
    timed.e.services.advanceHostTime(DestinationGate::holdLimit - 1);
    EXPECT_EQ(timed.e->drain().dropped, 0);
    EXPECT_EQ(timed.sent(), (Words{sxStart, 0})) << "held until the limit";
    timed.e.services.advanceHostTime(1);
    EXPECT_EQ(timed.e->drain().dropped, 1);
    EXPECT_EQ(timed.sent(), (Words{sxStart, 0, cutEnd, 0, n1}));
    // Its rest, when it comes, is dropped; a new message goes out whole.
    timed.from(timed.librarian, {sxContinue, 0, sxEnd, 0});
    timed.from(timed.librarian, {sxComplete, 0});
    EXPECT_EQ(timed.sent(), (Words{sxStart, 0, cutEnd, 0, n1, sxComplete, 0}));
  }
  {
    Studio full;
    full.from(full.librarian, {sxStart, 0});
    Words notes;
    for (std::size_t i = 0; i <= DestinationGate::capacity; ++i) notes.push_back(cv(0x90, i % 128, 1));
    for (auto note : notes) full.from(full.keys, {note});
    Words expected{sxStart, 0, cutEnd, 0};
    expected.insert(expected.end(), notes.begin(), notes.end());
    EXPECT_EQ(full.sent(), expected) << "a full hold ends the wait";
    EXPECT_EQ(full.e->drain().dropped, 1);
  }
}

// The receive thread routes SysEx pieces and notes while the main thread sends
// notes and whole SysEx messages to the same synth: nothing is cut, nothing
// lost, and neither thread waits for the other for ever.
TEST(SysExHold, TwoThreadsSendingToOneDestinationCutNothing) {
  Studio studio;
  auto& e = studio.e;
  const auto librarian = studio.librarian, keys = studio.keys, synth = studio.synth;
  const std::vector<midi::ObjectRef> sources{librarian, keys};
  e->connectSources(sources);
  e.services.startDeliveryThread();
  constexpr std::size_t rounds = 300;
  for (std::size_t r = 0; r < rounds; ++r) {
    e.services.post(librarian, TestList().packet(0, {sxStart, 0, sxContinue, 0}));
    e.services.post(keys, TestList().packet(0, {cv(0x90, 1, 1)}));
    e.services.post(librarian, TestList().packet(0, {sxEnd, 0}));
  }
  const Words whole = sysexPackets(600);
  for (std::size_t r = 0; r < rounds; ++r) {
    e->send(std::vector<std::uint32_t>{cv(0x91, 2, 2)}, OutputTarget::toEndpoint(synth));
    if (r % 10 == 0) e->send(whole, OutputTarget::toEndpoint(synth));
  }
  e.services.waitUntilDelivered();
  e.services.stopDeliveryThread();
  const Wire wire = read(studio.sent());
  EXPECT_EQ(wire.cut, 0u);
  EXPECT_EQ(wire.whole, rounds + rounds / 10);
  EXPECT_EQ(wire.others.size(), 2 * rounds);
}

}  // namespace
}  // namespace korvane
