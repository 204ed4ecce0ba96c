// Routed SysEx kept whole: while one source's SysEx is on its way to a
// destination, other sources' messages to it wait for its end (real-time ones
// pass), within a time and a count limit. On the simulated service, whose
// record of what was sent is the wire.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <thread>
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
// The same from the pads.
constexpr std::uint32_t padsStart = sxStart | 0x0100, padsContinue = sxContinue | 0x0100, padsEnd = sxEnd | 0x0100;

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

// Three inputs (a SysEx librarian, a keyboard and a pad box) routed to one
// synth (`cable`: behind a MIDI cable, whose port refuses what overruns it).
struct Studio {
  StartedEngine e;
  midi::ObjectRef librarian = e.services.addDeviceSource("Librarian", "usb");
  midi::ObjectRef keys = e.services.addDeviceSource("Keys", "usb");
  midi::ObjectRef pads = e.services.addDeviceSource("Pads", "usb");
  midi::ObjectRef synth;

  explicit Studio(bool cable = false)
      : synth(cable ? e.services.addCableDestination("Synth", "din") : e.services.addDeviceDestination("Synth", "usb")) {
    e.services.pinHostTime(start);
    auto routes = std::make_shared<RouteTable>();
    for (auto source : {librarian, keys, pads}) routes->bySource[source] = {routeTo(synth)};
    e->installRoutes(routes, false);
  }
  void from(midi::ObjectRef source, const Words& words) { e->handleEventList(TestList().packet(0, words), source); }
  Words sent() const { return e.services.sentTo(synth); }
  // Drains `drains` times, 33 ms apart; the dropped count of them all.
  std::int64_t drainFor(int drains) {
    std::int64_t dropped = 0;
    for (int drain = 0; drain < drains; ++drain) {
      e.services.advanceHostTime(33'000'000);
      dropped += e->drain().dropped;
    }
    return dropped;
  }
};

// A librarian's dump: 20 messages of 2 KiB, each in 8 pieces, with a note and a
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

// The receive path tells the gate where a list's SysEx packets are, so that it
// reads only those; told or not, the gate sends, leaves out and holds the same
// words, with the same results.
TEST(SysExHold, AGateToldWhereTheSysExIsDoesWhatOneReadingEveryWordDoes) {
  const std::uint32_t n1 = cv(0x90, 1, 1), n2 = cv(0x90, 2, 2), n3 = cv(0x80, 3, 0), clock = sys(0xF8);
  struct Step {
    midi::ObjectRef source;
    Words words;
  };
  Words many;
  for (int i = 0; i < 12; ++i) many.insert(many.end(), {sxContinue, 0, clock, n1});
  const std::vector<Step> steps = {
      {1, {sxStart, 0, clock, n1}},                  // its own note ends it
      {1, {sxContinue, 0, n2, sxEnd, 0}},            // the rest of it: left out, the note goes
      {1, {clock, sxStart, 0, clock, sxContinue, 0}},  // open
      {2, {n1, clock, sxComplete, 0, n2}},           // held but the clock
      {1, many},                                     // its own pieces go on; its own note ends it
      {2, {n3}},                                     // nothing open: straight out
      {1, {sxStart, 0}},
      {2, sysexPackets(20, 5)},                      // held whole
      {1, {sxContinue, 0, sxEnd, 0, n2, sxContinue, 0}},  // the held go after the end, then the rest
      {2, {sxEnd, 0, n1}},                           // an end with nothing open
  };
  struct Run {
    Words wire;
    std::vector<DestinationGate::Settled> reports;
    DestinationGate gate{[this](std::span<const std::uint32_t> words) {
                           wire.insert(wire.end(), words.begin(), words.end());
                           return midi::status::ok;
                         },
                         [this](const DestinationGate::Settled& settled) {
                           reports.push_back(settled);
                           return true;
                         }};
  };
  Run reading, told;
  std::uint64_t batch = 0;
  int leftOut = 0, held = 0;
  for (const Step& step : steps) {
    ++batch;
    std::vector<std::uint32_t> places;
    for (std::size_t i = 0; i < step.words.size(); i += umpWordCount(step.words[i]))
      if (step.words[i] >> 28 == 3) places.push_back(std::uint32_t(i));
    const auto read = reading.gate.submit(step.source, batch, step.words, start);
    const auto listed = told.gate.submit(step.source, batch, step.words, places, start);
    EXPECT_EQ(listed.status, read.status) << "step " << batch;
    EXPECT_EQ(listed.held, read.held) << "step " << batch;
    EXPECT_EQ(told.wire, reading.wire) << "step " << batch;
    leftOut += read.status == midi::status::sysexCut ? 1 : 0;
    held += read.held ? 1 : 0;
  }
  EXPECT_EQ(told.reports, reading.reports);
  // The steps reach every case: pieces left out, messages held, SysEx ended by their own source's notes.
  EXPECT_EQ(leftOut, 4);
  EXPECT_EQ(held, 2);
  EXPECT_EQ(read(told.wire).cut, 2u);
}

// The wait ends when the open SysEx stalls (no piece of it for the limit;
// the next drain ends it when no traffic comes), not while it keeps coming,
// or when the hold is full; the SysEx is then ended where it stands, counted
// as dropped, and its rest never sent.
TEST(SysExHold, AWaitEndsWhenTheSysExStallsOrTheHoldIsFull) {
  const std::uint32_t n1 = cv(0x90, 1, 1);
  constexpr midi::HostTime justUnder = DestinationGate::stallLimit - 1;
  {
    Studio timed;
    timed.from(timed.librarian, {sxStart, 0});
    timed.from(timed.keys, {n1});
    timed.e.services.advanceHostTime(justUnder);
    timed.from(timed.librarian, {sxContinue, 0});
    timed.e.services.advanceHostTime(justUnder);
    EXPECT_EQ(timed.e->drain().dropped, 0);
    EXPECT_EQ(timed.sent(), (Words{sxStart, 0, sxContinue, 0})) << "held while the pieces keep coming";
    timed.e.services.advanceHostTime(1);
    EXPECT_EQ(timed.e->drain().dropped, 1);
    EXPECT_EQ(timed.sent(), (Words{sxStart, 0, sxContinue, 0, cutEnd, 0, n1}));
    // Its rest, when it comes, is dropped; a new message goes out whole.
    timed.from(timed.librarian, {sxContinue, 0, sxEnd, 0});
    timed.from(timed.librarian, {sxComplete, 0});
    EXPECT_EQ(timed.sent(), (Words{sxStart, 0, sxContinue, 0, cutEnd, 0, n1, sxComplete, 0}));
  }
  {
    Studio full;
    full.from(full.librarian, {sxStart, 0});
    // A list of notes as big as the hold, then one more note.
    constexpr std::size_t room = DestinationGate::holdCapacity;
    full.from(full.keys, Words(room, n1));
    EXPECT_EQ(full.sent(), (Words{sxStart, 0})) << "the hold takes " << room << " messages";
    full.from(full.keys, {n1});
    // What was held goes out paced, with the drains.
    std::int64_t dropped = 0;
    for (int tick = 0; tick < 100; ++tick) {
      full.e.services.advanceHostTime(33'000'000);
      dropped += full.e->drain().dropped;
    }
    Words expected{sxStart, 0, cutEnd, 0};
    expected.insert(expected.end(), room + 1, n1);
    EXPECT_EQ(full.sent(), expected);
    EXPECT_EQ(dropped, 1);
  }
}

// A synth's patch dump at MIDI's wire speed (a 64-byte piece every 20 ms: 16
// KiB take five seconds) with notes from another route all the while, the
// drain running every 33 ms: the dump arrives whole, the notes right after it.
TEST(SysExHold, ADumpAtWireSpeedArrivesWholeWithTheNotesRightAfterIt) {
  Studio studio;
  const Words dump = sysexPackets(16 * 1024);
  constexpr std::size_t pieceWords = 2 * 11;  // 11 packets: 64 bytes on the wire
  constexpr midi::HostTime pieceTime = 20'000'000;
  Words notes;
  midi::HostTime sinceDrain = 0;
  std::int64_t dropped = 0;
  for (std::size_t first = 0; first < dump.size(); first += pieceWords) {
    const auto end = std::min(dump.size(), first + pieceWords);
    studio.from(studio.librarian, Words(dump.begin() + static_cast<std::ptrdiff_t>(first), dump.begin() + static_cast<std::ptrdiff_t>(end)));
    notes.push_back(cv(0x90, static_cast<std::uint32_t>(notes.size() % 128), 100));
    studio.from(studio.keys, {notes.back()});
    studio.e.services.advanceHostTime(pieceTime);
    if ((sinceDrain += pieceTime) >= 33'000'000) {
      dropped += studio.e->drain().dropped;
      sinceDrain = 0;
    }
  }
  Words expected = dump;
  expected.insert(expected.end(), notes.begin(), notes.end());
  EXPECT_EQ(studio.sent(), expected);
  EXPECT_EQ(dropped + studio.e->drain().dropped, 0);
}

// Two inputs send an 8 KiB SysEx each to one output at the same moment, their
// packets interleaved: both arrive whole, one after the other.
TEST(SysExHold, TwoSysExAtOnceBothArriveWhole) {
  Studio studio;
  const Words first = sysexPackets(8 * 1024, 1), second = sysexPackets(8 * 1024, 2);
  for (std::size_t i = 0; i < first.size(); i += 2) {
    studio.from(studio.librarian, {first[i], first[i + 1]});
    studio.from(studio.pads, {second[i], second[i + 1]});
  }
  std::int64_t dropped = 0;
  for (int tick = 0; tick < 10; ++tick) {  // the second one waited whole, and goes out paced
    studio.e.services.advanceHostTime(33'000'000);
    dropped += studio.e->drain().dropped;
  }
  Words expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(studio.sent(), expected);
  EXPECT_EQ(dropped, 0);
}

// A cut SysEx whose rest comes in pieces, with another source's notes in
// between: no piece of the rest goes out, and none of it holds the notes.
TEST(SysExHold, TheRestOfACutSysExNeverGoesOutNorHoldsAnything) {
  Studio studio;
  const std::uint32_t n1 = cv(0x90, 1, 1), n2 = cv(0x90, 2, 2), n3 = cv(0x90, 3, 3);
  studio.from(studio.librarian, {sxStart, 0});
  studio.from(studio.keys, {n1});
  studio.e.services.advanceHostTime(DestinationGate::stallLimit);
  EXPECT_EQ(studio.e->drain().dropped, 1);
  studio.from(studio.librarian, {sxContinue, 0});
  studio.from(studio.keys, {n2});
  EXPECT_EQ(studio.sent(), (Words{sxStart, 0, cutEnd, 0, n1, n2})) << "the note after the first piece of the rest";
  studio.from(studio.librarian, {sxContinue, 0});
  studio.from(studio.librarian, {sxContinue, 0, sxEnd, 0});
  studio.from(studio.keys, {n3});
  EXPECT_EQ(studio.sent(), (Words{sxStart, 0, cutEnd, 0, n1, n2, n3}));
  // The pieces of the rest were not sent: their batches say so.
  const DrainResult drained = studio.e->drain();
  EXPECT_EQ(drained.dropped, 0) << "the cut counts once";
  std::size_t restBatches = 0;
  for (const auto& [batch, targets] : drained.sendFailures) {
    restBatches += targets.at(OutputTarget::toEndpoint(studio.synth)) == midi::status::sysexCut ? 1 : 0;
  }
  EXPECT_EQ(restBatches, 3u);
}

// Each held copy's result lands on its own batch: not on the batch (or the
// send) that happened to flush it, and also when the drain ends the wait.
TEST(SysExHold, AHeldCopyReportsItsOwnResultToItsOwnBatch) {
  const std::uint32_t n1 = cv(0x90, 1, 1), n2 = cv(0x90, 2, 2);
  auto heldCopies = [](const DrainResult& drained, bool settled) {
    std::vector<HeldCopy> copies;
    for (const HeldCopy& copy : drained.heldCopies) {
      if (copy.settled == settled) copies.push_back(copy);
    }
    return copies;
  };
  {
    // The SysEx ends while the destination refuses everything: the note's
    // failure goes to the note's batch, the end's to the end's.
    Studio studio;
    const OutputTarget synth = OutputTarget::toEndpoint(studio.synth);
    studio.from(studio.librarian, {sxStart, 0});
    studio.from(studio.keys, {n1});
    const DrainResult waiting = studio.e->drain();
    ASSERT_EQ(heldCopies(waiting, false).size(), 1u);
    const std::uint64_t noteBatch = heldCopies(waiting, false)[0].first;
    EXPECT_EQ(heldCopies(waiting, false)[0].target, synth);
    EXPECT_TRUE(heldCopies(waiting, true).empty());
    studio.e.services.setSendStatus(studio.synth, midi::status::sendFailed);
    studio.from(studio.librarian, {sxEnd, 0});
    const DrainResult ended = studio.e->drain();
    EXPECT_EQ(heldCopies(ended, true), (std::vector<HeldCopy>{{noteBatch, noteBatch, synth, true, midi::status::sendFailed}}));
    ASSERT_EQ(ended.sendFailures.size(), 1u) << "only the end's own batch";
    EXPECT_NE(ended.sendFailures.begin()->first, noteBatch);
  }
  {
    // The port goes while a routed note and a note from Korvane's own send
    // wait; the drain ends the stalled wait, and the routed note's batch
    // learns that its copy was lost.
    Studio studio;
    const OutputTarget synth = OutputTarget::toEndpoint(studio.synth);
    studio.from(studio.librarian, {sxStart, 0});
    studio.from(studio.keys, {n1});
    EXPECT_EQ(studio.e->send(Words{n2}, synth), midi::status::ok);
    const std::uint64_t noteBatch = heldCopies(studio.e->drain(), false).at(0).first;
    studio.e.services.removeEndpoint(studio.synth);
    studio.e.services.advanceHostTime(DestinationGate::stallLimit);
    const DrainResult expired = studio.e->drain();
    EXPECT_EQ(expired.dropped, 1);
    EXPECT_EQ(heldCopies(expired, true), (std::vector<HeldCopy>{{noteBatch, noteBatch, synth, true, midi::status::objectNotFound}}));
  }
  {
    // Flushed by a send from the main thread: the send returns its own result, the note's goes to its batch.
    Studio studio;
    const OutputTarget synth = OutputTarget::toEndpoint(studio.synth);
    studio.from(studio.librarian, {sxStart, 0});
    studio.from(studio.keys, {n1});
    const std::uint64_t noteBatch = heldCopies(studio.e->drain(), false).at(0).first;
    studio.from(studio.librarian, {sxEnd, 0});
    const DrainResult ended = studio.e->drain();
    EXPECT_EQ(heldCopies(ended, true), (std::vector<HeldCopy>{{noteBatch, noteBatch, synth, true, midi::status::ok}}));
    EXPECT_TRUE(ended.sendFailures.empty());
  }
}

// A SysEx whose route from its source goes (changed, removed, removed and
// added again, Bypass All, a preset switch) or some of whose input was lost
// can't arrive whole: its end goes out and it is counted as dropped before
// anything else reaches the destination, and its rest never goes out.
// Korvane's own sends to a destination no longer routed to wait behind what
// is held there.
TEST(SysExHold, ASysExThatCanNoLongerArriveWholeIsEndedBeforeAnythingElseGoesThere) {
  const std::uint32_t note = cv(0x90, 60, 100), allNotesOff = cv(0xB0, 123, 0), sustainOff = cv(0xB0, 64, 0);
  enum class Change { routeElsewhere, noRoutes, removedAndAdded, bypassOnAndOff, presetSwitch, inputLost, sameRoute };
  struct Case {
    const char* what;
    Change change;
    Words wire;  // to the synth, after the change, Korvane's own note, and the rest of the SysEx
    std::int64_t dropped;
  };
  const std::uint32_t held = cv(0x90, 1, 1);
  const Case cases[] = {
      {"the route goes elsewhere", Change::routeElsewhere, {sxStart, 0, cutEnd, 0, held, note}, 1},
      {"every route removed", Change::noRoutes, {sxStart, 0, cutEnd, 0, held, note}, 1},
      {"removed and added again", Change::removedAndAdded, {sxStart, 0, cutEnd, 0, held, note}, 1},
      {"Bypass All on and off", Change::bypassOnAndOff, {sxStart, 0, cutEnd, 0, held, note}, 1},
      // The keyboard's held note-on goes before the switch's sustain off and All Notes Off, never after.
      {"a preset switch", Change::presetSwitch, {sxStart, 0, cutEnd, 0, held, sustainOff, allNotesOff}, 1},
      {"input lost", Change::inputLost, {sxStart, 0, cutEnd, 0, held, note}, 3 + 1},
      {"the route stays, another one changes", Change::sameRoute,
       {sxStart, 0, sxContinue, 0, sxEnd, 0, held, note}, 0},
  };
  for (const Case& c : cases) {
    Studio studio;
    auto& e = studio.e;
    const auto other = e.services.addDeviceDestination("Other", "usb");
    const OutputTarget synth = OutputTarget::toEndpoint(studio.synth);
    auto install = [&](std::vector<std::pair<midi::ObjectRef, midi::ObjectRef>> routes, bool bypass = false) {
      auto table = std::make_shared<RouteTable>();
      for (const auto& [from, to] : routes) table->bySource[from].push_back(routeTo(to));
      e->installRoutes(table, bypass);
    };
    const std::vector<std::pair<midi::ObjectRef, midi::ObjectRef>> before{
        {studio.librarian, studio.synth}, {studio.keys, studio.synth}, {studio.pads, studio.synth}};
    studio.from(studio.librarian, {sxStart, 0});
    studio.from(studio.keys, {held});  // waits behind the SysEx
    switch (c.change) {
      case Change::routeElsewhere:
        install({{studio.librarian, other}, {studio.keys, studio.synth}});
        break;
      case Change::noRoutes: install({}); break;
      case Change::removedAndAdded:
        install({{studio.keys, studio.synth}});
        e.services.advanceHostTime(200'000'000);
        install(before);
        break;
      case Change::bypassOnAndOff:
        install(before, true);
        install(before);
        break;
      case Change::presetSwitch:
        install({{studio.librarian, other}});
        EXPECT_EQ(e->send(Words{sustainOff, allNotesOff}, synth), midi::status::ok) << c.what;
        break;
      case Change::inputLost: e.services.loseInput(3); break;
      case Change::sameRoute: {
        auto table = std::make_shared<RouteTable>();
        for (const auto& [from, to] : before) table->bySource[from].push_back(routeTo(to));
        table->bySource[studio.keys].front().transpose = 12;
        e->installRoutes(table, false);
        break;
      }
    }
    if (c.change != Change::presetSwitch) {
      EXPECT_EQ(e->send(Words{note}, synth), midi::status::ok) << c.what;
    }
    // The rest of the SysEx, if the librarian still has a route.
    studio.from(studio.librarian, {sxContinue, 0, sxEnd, 0});
    EXPECT_EQ(studio.sent(), c.wire) << c.what;
    EXPECT_EQ(e->drain().dropped, c.dropped) << c.what;
  }
}

// A SysEx that waits whole behind another input's SysEx, unfinished, when its
// route goes (removed, removed and added again, Bypass All) can't arrive
// whole either: none of it goes out, it counts as cut, and the notes held
// behind it go right after the open SysEx's end instead of waiting for it to
// stall. One whose end already waits with it goes out whole.
TEST(SysExHold, AWaitingSysExWhoseRouteGoesIsCutAndHoldsNothingUp) {
  const std::uint32_t n1 = cv(0x90, 1, 1), n2 = cv(0x90, 2, 2);
  enum class Change { removed, removedAndAdded, bypassOnAndOff };
  struct Case {
    const char* what;
    Words padsWaiting;  // what the pads send while the librarian's SysEx is open
    Change change;
    Words wire;
    std::int64_t dropped;
  };
  const Case cases[] = {
      {"its route removed", {padsStart, 0, padsContinue, 0}, Change::removed,
       {sxStart, 0, sxContinue, 0, sxEnd, 0, n1, n2}, 1},
      {"its route removed and added again", {padsStart, 0, padsContinue, 0}, Change::removedAndAdded,
       {sxStart, 0, sxContinue, 0, sxEnd, 0, n1, n2}, 1},
      // Bypass All unroutes the open one too.
      {"Bypass All on and off", {padsStart, 0, padsContinue, 0}, Change::bypassOnAndOff, {sxStart, 0, cutEnd, 0, n1, n2}, 2},
      {"its end waits with it", {padsStart, 0, padsEnd, 0}, Change::removed,
       {sxStart, 0, sxContinue, 0, sxEnd, 0, padsStart, 0, padsEnd, 0, n1, n2}, 0},
  };
  for (const Case& c : cases) {
    Studio studio;
    auto& e = studio.e;
    auto install = [&](bool withPads, bool bypass) {
      auto table = std::make_shared<RouteTable>();
      for (auto source : {studio.librarian, studio.keys, studio.pads}) {
        if (withPads || source != studio.pads) table->bySource[source] = {routeTo(studio.synth)};
      }
      e->installRoutes(table, bypass);
    };
    studio.from(studio.librarian, {sxStart, 0});
    studio.from(studio.pads, c.padsWaiting);
    studio.from(studio.keys, {n1});
    switch (c.change) {
      case Change::removed: install(false, false); break;
      case Change::removedAndAdded:
        install(false, false);
        studio.from(studio.pads, {padsContinue, 0});  // lost while unrouted
        install(true, false);
        break;
      case Change::bypassOnAndOff:
        install(true, true);
        install(true, false);
        break;
    }
    studio.from(studio.pads, {padsContinue, 0});
    studio.from(studio.keys, {n2});
    studio.from(studio.pads, {padsContinue, 0, padsEnd, 0});
    studio.from(studio.librarian, {sxContinue, 0, sxEnd, 0});
    const std::int64_t dropped = studio.drainFor(3);
    EXPECT_EQ(studio.sent(), c.wire) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
}

// A loss of input lies at its place among the lists the service delivers,
// which may be behind events it read before the loss and delivers after
// counting it. Only a SysEx open across that place (flowing to the synth or
// waiting there) is cut; one that ended before it arrives whole.
TEST(SysExHold, ALossOfInputCutsTheSysExOpenAcrossItAndNoOther) {
  const std::uint32_t n1 = cv(0x90, 1, 1);
  struct Step {
    char how;  // D delivered now, Q queued (read before a loss that follows), L the loss
    char who;  // L librarian, K keys, P pads
    Words words;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Words wire;
    std::int64_t dropped;  // the three lost, and one for each SysEx cut
  };
  const Case cases[] = {
      {"the first ends before the loss, the second runs into it",
       {{'D', 'L', {sxStart, 1}}, {'Q', 'L', {sxEnd, 1, sxStart, 2}}, {'L', ' ', {}}, {'Q', 'L', {sxContinue, 2, sxEnd, 2}}},
       {sxStart, 1, sxEnd, 1, sxStart, 2, cutEnd, 0},
       3 + 1},
      {"one flowing and one waiting behind it run into the loss",
       {{'D', 'L', {sxStart, 1}}, {'Q', 'P', {padsStart, 0}}, {'L', ' ', {}}, {'Q', 'P', {padsContinue, 0, padsEnd, 0}},
        {'Q', 'L', {sxEnd, 1}}, {'Q', 'K', {n1}}},
       {sxStart, 1, cutEnd, 0, n1},
       3 + 2},
      {"the loss comes after both ended",
       {{'D', 'L', {sxStart, 1}}, {'Q', 'P', {padsStart, 0, padsEnd, 0}}, {'Q', 'L', {sxEnd, 1}}, {'L', ' ', {}},
        {'Q', 'K', {n1}}},
       {sxStart, 1, sxEnd, 1, padsStart, 0, padsEnd, 0, n1},
       3},
  };
  for (const Case& c : cases) {
    Studio studio;
    auto& e = studio.e;
    const std::vector<midi::ObjectRef> inputs{studio.librarian, studio.keys, studio.pads};
    e->connectSources(inputs);
    for (const Step& step : c.steps) {
      const midi::ObjectRef source = step.who == 'L' ? studio.librarian : step.who == 'K' ? studio.keys : studio.pads;
      if (step.how == 'L') {
        e.services.loseInput(3);
      } else if (step.how == 'D') {
        e.services.deliver(source, TestList().packet(0, step.words));
      } else {
        e.services.post(source, TestList().packet(0, step.words));
      }
    }
    e.services.deliverPending();
    const std::int64_t dropped = studio.drainFor(3);
    EXPECT_EQ(studio.sent(), c.wire) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
}

// A full hold goes out in slices (the call that ends the wait sends a burst,
// the drains the rest at a bounded pace), every message in order, while the
// clock from another input passes the release at once.
TEST(SysExHold, AFullHoldIsReleasedInSlicesWithTheClockPassingIt) {
  Studio studio;
  auto& e = studio.e;
  const std::uint32_t clock = sys(0xF8);
  studio.from(studio.librarian, {sxStart, 0});
  Words notes;
  for (std::size_t i = 0; i <= DestinationGate::holdCapacity; ++i) notes.push_back(cv(0x90, i % 128, 1 + i % 127));
  for (const std::uint32_t n : notes) studio.from(studio.keys, {n});  // the last one finds the hold full
  const std::size_t atOnce = studio.sent().size();
  EXPECT_LE(atOnce, 4 + DestinationGate::releaseBurst) << "the call that ended the wait sent the whole hold";
  studio.from(studio.pads, {clock});
  EXPECT_EQ(studio.sent().size(), atOnce + 1) << "the clock waited";
  // Drains every 33 ms: each sends a bounded slice.
  constexpr midi::HostTime tick = 33'000'000;
  const std::size_t perTick = DestinationGate::releasePerSecond * tick / 1'000'000'000 + 1;
  const std::size_t total = notes.size() + 6;  // the start, the end, the notes, two clocks
  std::size_t ticks = 0, largest = 0;
  std::int64_t dropped = 0;
  while (studio.sent().size() < total && ticks < 1000) {
    const std::size_t before = studio.sent().size();
    e.services.advanceHostTime(tick);
    dropped += e->drain().dropped;
    largest = std::max(largest, studio.sent().size() - before);
    if (++ticks == 3) studio.from(studio.pads, {clock});  // mid-release: out at once
  }
  EXPECT_LE(largest, std::max(perTick, DestinationGate::releaseBurst));
  const Wire wire = read(studio.sent());
  EXPECT_EQ(wire.cut, 0u);
  Words routedNotes;
  for (auto w : wire.others) {
    if (w != clock) routedNotes.push_back(w);
  }
  EXPECT_EQ(routedNotes, notes);
  const Words out = studio.sent();
  EXPECT_EQ(std::count(out.begin(), out.end(), clock), 2);
  const auto secondClock = std::find(std::find(out.begin(), out.end(), clock) + 1, out.end(), clock);
  EXPECT_LT(secondClock, out.end() - static_cast<std::ptrdiff_t>(DestinationGate::releaseBurst))
      << "the clock waited for the release";
  EXPECT_EQ(dropped, 1);
}

// Quitting while messages wait: the open SysEx is ended and counted, and what
// was held (a routed note-off, one of Korvane's own) goes out before the port closes.
TEST(SysExHold, QuittingSendsWhatWaitsAndEndsTheOpenSysEx) {
  const std::uint32_t routedOff = cv(0x80, 60, 0), ownOff = cv(0x80, 62, 0);
  Words wire;
  {
    Studio studio;
    studio.from(studio.librarian, {sxStart, 0});
    studio.from(studio.keys, {routedOff});
    EXPECT_EQ(studio.e->send(Words{ownOff}, OutputTarget::toEndpoint(studio.synth)), midi::status::ok);
    EXPECT_EQ(studio.sent(), (Words{sxStart, 0}));
    const midi::ObjectRef synth = studio.synth;
    studio.e.engine.reset();  // what quitting does
    wire = studio.e.services.sentTo(synth);
  }
  EXPECT_EQ(wire, (Words{sxStart, 0, cutEnd, 0, routedOff, ownOff}));
}

// The bytes a cable takes for these messages.
std::size_t cableBytesOf(const Words& messages) {
  std::size_t bytes = 0;
  for (const std::uint32_t w : messages) bytes += midi::cableBytes(w);
  return bytes;
}

// On a hardware synth: a librarian's 64 KiB dump at the
// cable's speed (21 s) while the keyboard, with aftertouch, plays into the
// same synth. The thousands of messages held go out at the cable's pace: the
// port refuses none, they arrive in order right after the dump, every batch
// is settled as sent, and the release takes the cable's time for them.
TEST(SysExHold, AReleaseToAHardwarePortGoesNoFasterThanItsCable) {
  Studio studio(true);
  auto& e = studio.e;
  const Words dump = sysexPackets(64 * 1024);
  constexpr midi::HostTime byteTime = 1'000'000'000 / midi::cableBytesPerSecond;
  constexpr midi::HostTime drainEvery = 16'000'000;
  const Words playing = {cv(0x90, 60, 100), cv(0xD0, 40, 0), cv(0xD0, 70, 0), cv(0x80, 60, 0)};
  Words played;
  std::vector<HeldCopy> records;
  std::vector<std::uint64_t> playedBatches;
  midi::HostTime sinceDrain = 0;
  auto pass = [&](midi::HostTime time) {
    e.services.advanceHostTime(time);
    if ((sinceDrain += time) < drainEvery) return;
    sinceDrain = 0;
    const DrainResult drained = e->drain();
    EXPECT_EQ(drained.dropped, 0);
    EXPECT_TRUE(drained.sendFailures.empty());
    records.insert(records.end(), drained.heldCopies.begin(), drained.heldCopies.end());
    for (const CapturedEvent& event : drained.events) {
      if (event.source == studio.keys) playedBatches.push_back(event.batch);
    }
  };
  for (std::size_t i = 0; i < dump.size(); i += 2) {
    studio.from(studio.librarian, {dump[i], dump[i + 1]});
    if (i % 4 == 0) {  // every other packet: about 260 messages a second
      played.push_back(playing[played.size() % playing.size()]);
      studio.from(studio.keys, {played.back()});
    }
    pass(midi::cableBytes(dump[i]) * byteTime);
  }
  ASSERT_GT(played.size(), 5000u);
  const std::size_t heldBytes = cableBytesOf(played);
  midi::HostTime releasing = 0;
  while (read(studio.sent()).others.size() < played.size() && releasing < 60'000'000'000) {
    pass(drainEvery);
    releasing += drainEvery;
  }
  EXPECT_EQ(e.services.refusedCount(studio.synth), 0u);
  const Wire wire = read(studio.sent());
  EXPECT_EQ(wire.whole, 1u);
  EXPECT_EQ(wire.cut, 0u);
  EXPECT_EQ(wire.others, played);
  EXPECT_GE(releasing, (heldBytes - DestinationGate::cableBurst) * byteTime) << "faster than the cable";
  EXPECT_LE(releasing, heldBytes * byteTime + 2 * drainEvery) << "slower than the cable";
  for (const HeldCopy& record : records) {
    if (record.settled) {
      EXPECT_EQ(record.status, midi::status::ok) << record.first << ".." << record.last;
    }
  }
  ASSERT_EQ(playedBatches.size(), played.size());
  for (const std::uint64_t batch : playedBatches) {
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const HeldCopy& record) {
      return record.settled && record.first <= batch && batch <= record.last;
    })) << "batch " << batch << " never settled";
  }
}

// Quitting while thousands of messages wait for a hardware synth: they go out
// at the cable's pace, none refused, for as long as quitting may wait; what
// that time doesn't carry stays unsent rather than overrunning the port.
TEST(SysExHold, QuittingPacesAHardwarePortWithinABoundedTime) {
  constexpr midi::HostTime byteTime = 1'000'000'000 / midi::cableBytesPerSecond;
  constexpr std::size_t fitting = (MIDIEngine::quitAllowance / byteTime + DestinationGate::cableBurst) / 3;
  for (const std::size_t notes : {std::size_t{2000}, fitting + 2000}) {
    Studio studio(true);
    auto& services = studio.e.services;
    studio.from(studio.librarian, {sxStart, 0});
    Words held;
    for (std::size_t n = 0; n < notes; ++n) {
      held.push_back(cv(0x90, n % 128, 1 + n % 127));
      studio.from(studio.keys, {held.back()});
    }
    const midi::HostTime quitAt = services.hostTime();
    const midi::ObjectRef synth = studio.synth;
    studio.e.engine.reset();
    const midi::HostTime quitting = services.hostTime() - quitAt;
    EXPECT_EQ(services.refusedCount(synth), 0u) << notes;
    const Words wire = services.sentTo(synth);
    ASSERT_GE(wire.size(), 4u);
    EXPECT_EQ(Words(wire.begin(), wire.begin() + 4), (Words{sxStart, 0, cutEnd, 0}));
    const Words sent(wire.begin() + 4, wire.end());
    ASSERT_LE(sent.size(), held.size());
    EXPECT_EQ(sent, Words(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(sent.size()))) << notes;
    EXPECT_LE(quitting, MIDIEngine::quitAllowance + 10'000'000) << notes;
    if (notes < fitting) {
      EXPECT_EQ(sent.size(), held.size());
      EXPECT_LE(quitting, cableBytesOf(held) * byteTime + 10'000'000);
    } else {
      EXPECT_GE(sent.size(), fitting - 20) << "the time allowed went unused";
    }
  }
}

// A hold that fills up while a hardware port's release is under way doesn't
// make room by pushing more at the port than its cable carries: what can't be
// held fails, each with its own result, and what waited still all gets there.
TEST(SysExHold, AFullHoldNeverOverrunsAHardwarePort) {
  Studio studio(true);
  auto& e = studio.e;
  studio.from(studio.librarian, {sxStart, 0});
  Words played;
  for (std::size_t n = 0; n < DestinationGate::holdCapacity + 3000; ++n) {
    played.push_back(cv(0x90, n % 128, 1 + n % 127));
    studio.from(studio.keys, {played.back()});
  }
  std::size_t failedBatches = 0;
  for (int drains = 0; read(studio.sent()).others.size() + failedBatches < played.size() && drains < 3000; ++drains) {
    e.services.advanceHostTime(33'000'000);
    const DrainResult drained = e->drain();
    failedBatches += drained.sendFailures.size();
  }
  EXPECT_EQ(e.services.refusedCount(studio.synth), 0u);
  const Words others = read(studio.sent()).others;
  EXPECT_EQ(others.size() + failedBatches, played.size()) << "each note either sent or failed";
  // What went out is what was played, in order, with only the failed ones missing.
  std::size_t at = 0;
  for (const std::uint32_t word : others) {
    while (at < played.size() && played[at] != word) ++at;
    ASSERT_LT(at++, played.size()) << "out of order or never played";
  }
  EXPECT_GE(others.size(), DestinationGate::holdCapacity - 1);
}

// The hold keeps what its size promises: a whole 64 KiB SysEx behind another
// open one, and as many notes besides, with nothing cut; a held message of
// four words goes out whole, and the one after it too.
TEST(SysExHold, TheHoldKeepsASecond64KiBSysExAndAsManyNotesAndLongMessagesWhole) {
  {
    Studio studio;
    const Words dump = sysexPackets(64 * 1024, 7);
    ASSERT_EQ(dump.size() / 2, DestinationGate::sysexPacketsOf64KiB);
    studio.from(studio.librarian, {sxStart, 0});
    studio.from(studio.pads, dump);
    Words notes;
    for (std::size_t i = 0; i < dump.size() / 2; ++i) notes.push_back(cv(0x90, i % 128, 1 + i % 127));
    studio.from(studio.keys, notes);
    EXPECT_EQ(studio.sent(), (Words{sxStart, 0})) << "the wait ended early";
    studio.from(studio.librarian, {sxEnd, 0});
    for (int tick = 0; tick < 200; ++tick) {
      studio.e.services.advanceHostTime(33'000'000);
      studio.e->drain();
    }
    Words expected{sxStart, 0, sxEnd, 0};
    expected.insert(expected.end(), dump.begin(), dump.end());
    expected.insert(expected.end(), notes.begin(), notes.end());
    EXPECT_EQ(studio.sent(), expected);
  }
  {
    Studio studio;
    const Words longMessage{0x50123456u, 0x11111111u, 0x22222222u, 0x33333333u};  // 128 bits
    const std::uint32_t n1 = cv(0x90, 1, 1);
    studio.from(studio.librarian, {sxStart, 0});
    Words own = longMessage;
    own.push_back(n1);
    EXPECT_EQ(studio.e->send(own, OutputTarget::toEndpoint(studio.synth)), midi::status::ok);
    studio.from(studio.librarian, {sxEnd, 0});
    Words expected{sxStart, 0, sxEnd, 0};
    expected.insert(expected.end(), own.begin(), own.end());
    EXPECT_EQ(studio.sent(), expected);
  }
}

// However many one-note lists wait behind a SysEx, their copies are recorded
// as one range of batches when held and one when settled (not one record
// each, which a drain could hold only so many of); a clock among them, which
// passes, doesn't break the range.
TEST(SysExHold, HeldCopiesAreRecordedByRangesOfBatches) {
  Studio studio;
  const OutputTarget synth = OutputTarget::toEndpoint(studio.synth);
  studio.from(studio.librarian, {sxStart, 0});
  constexpr std::uint32_t notes = 20'000;
  for (std::uint32_t n = 0; n < notes; ++n) {
    studio.from(studio.keys, {cv(0x90, n % 128, 1)});
    if (n == notes / 2) studio.from(studio.pads, {sys(0xF8)});
  }
  const DrainResult waiting = studio.e->drain();
  std::uint64_t first = 0, last = 0;
  for (const CapturedEvent& event : waiting.events) {
    if (event.source != studio.keys) continue;
    if (first == 0) first = event.batch;
    last = event.batch;
  }
  ASSERT_EQ(last - first, notes) << "one batch a note, and the clock's";
  EXPECT_EQ(waiting.heldCopies, (std::vector<HeldCopy>{{first, last, synth, false, midi::status::ok}}));
  EXPECT_EQ(waiting.recordedThrough, last);
  studio.from(studio.librarian, {sxEnd, 0});
  // The release goes out paced: each drain settles the batches it sent as one range.
  std::vector<HeldCopy> settled;
  int drains = 0;
  for (; drains < 1000 && studio.sent().size() < 2 + 1 + 2 + notes; ++drains) {
    studio.e.services.advanceHostTime(33'000'000);
    const DrainResult drained = studio.e->drain();
    settled.insert(settled.end(), drained.heldCopies.begin(), drained.heldCopies.end());
  }
  EXPECT_EQ(studio.sent().size(), 2 + 1 + 2 + notes) << "the start, the clock, the end and every note";
  ASSERT_FALSE(settled.empty());
  EXPECT_LE(settled.size(), static_cast<std::size_t>(drains) + 1) << "a record a batch";
  EXPECT_EQ(settled.front().first, first);
  EXPECT_EQ(settled.back().last, last);
  for (std::size_t i = 0; i < settled.size(); ++i) {
    EXPECT_TRUE(settled[i].settled && settled[i].target == synth && settled[i].status == midi::status::ok) << i;
    if (i > 0) {
      EXPECT_GT(settled[i].first, settled[i - 1].last) << i;
      EXPECT_LE(settled[i].first, settled[i - 1].last + 2) << "a batch left out at " << i;
    }
  }
}

// A range of settled batches never takes in a batch whose copy still waits:
// when the held SysEx of one input goes out first and the notes of another,
// held between its pieces, stay, the pieces' batches are settled apart.
TEST(SysExHold, ASettledRangeLeavesOutTheBatchesStillHeld) {
  Studio studio;
  studio.from(studio.librarian, {sxStart, 0});
  std::vector<std::uint64_t> pieces, notes;  // the batches of the keys' SysEx pieces and of the pads' notes
  auto batchOf = [&](midi::ObjectRef source, const Words& words) {
    studio.from(source, words);
    const DrainResult drained = studio.e->drain();
    return drained.events.back().batch;
  };
  pieces.push_back(batchOf(studio.keys, {sxStart, 0}));
  notes.push_back(batchOf(studio.pads, {cv(0x90, 1, 1)}));
  pieces.push_back(batchOf(studio.keys, {sxContinue, 0}));
  notes.push_back(batchOf(studio.pads, {cv(0x90, 2, 1)}));
  studio.from(studio.librarian, {sxEnd, 0});  // the keys' SysEx goes; the pads' notes wait for its end
  auto settled = [](const DrainResult& drained) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const HeldCopy& copy : drained.heldCopies)
      if (copy.settled) ranges.emplace_back(copy.first, copy.last);
    return ranges;
  };
  const auto first = settled(studio.e->drain());
  auto covers = [](const auto& ranges, std::uint64_t batch) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) { return r.first <= batch && batch <= r.second; });
  };
  for (const std::uint64_t piece : pieces) EXPECT_TRUE(covers(first, piece)) << piece;
  for (const std::uint64_t note : notes) EXPECT_FALSE(covers(first, note)) << note << " still waits";
  studio.from(studio.keys, {sxEnd, 0});
  const auto second = settled(studio.e->drain());
  for (const std::uint64_t note : notes) EXPECT_TRUE(covers(second, note)) << note;
  EXPECT_EQ(studio.sent(), (Words{sxStart, 0, sxEnd, 0, sxStart, 0, sxContinue, 0, sxEnd, 0, cv(0x90, 1, 1),
                                  cv(0x90, 2, 1)}));
}

// Only destinations in use keep a gate: one no longer routed to loses its
// gate once nothing waits there, and a port re-created under new numbers
// doesn't add one for good.
TEST(SysExHold, OnlyDestinationsInUseKeepAGate) {
  Studio studio;
  auto& e = studio.e;
  const auto other = e.services.addDeviceDestination("Other", "usb");
  auto routeAllTo = [&](midi::ObjectRef destination) {
    auto routes = std::make_shared<RouteTable>();
    for (auto source : {studio.librarian, studio.keys}) routes->bySource[source] = {routeTo(destination)};
    e->installRoutes(routes, false);
  };
  EXPECT_EQ(e->gateCount(), 1u);
  // A SysEx open to the synth with many notes held: the route's change ends
  // the SysEx at once, and the gate stays until the notes have gone out.
  constexpr std::size_t held = 2 * DestinationGate::releaseBurst;
  studio.from(studio.librarian, {sxStart, 0});
  studio.from(studio.keys, Words(held, cv(0x90, 1, 1)));
  routeAllTo(other);
  EXPECT_EQ(e->drain().dropped, 1);
  EXPECT_EQ(e->gateCount(), 2u);
  for (int tick = 0; tick < 30; ++tick) {
    e.services.advanceHostTime(33'000'000);
    e->drain();
  }
  Words expected{sxStart, 0, cutEnd, 0};
  expected.insert(expected.end(), held, cv(0x90, 1, 1));
  EXPECT_EQ(studio.sent(), expected);
  EXPECT_EQ(e->gateCount(), 1u);
  for (int round = 0; round < 5; ++round) {
    routeAllTo(e.services.addDeviceDestination("Synth again", "usb"));
    e->drain();
  }
  EXPECT_EQ(e->gateCount(), 1u);
}

// A send made from inside a send to the same destination (a loopback that
// re-enters the engine) while the hold fills up doesn't wait for itself.
TEST(SysExHold, ASendFromInsideASendNeverWaitsForItself) {
  const std::uint32_t n0 = cv(0x90, 0, 1), n1 = cv(0x90, 1, 1);
  Words wire;
  DestinationGate* inner = nullptr;
  bool reentered = false;
  DestinationGate gate(
      [&](std::span<const std::uint32_t> words) {
        wire.insert(wire.end(), words.begin(), words.end());
        if (!reentered) {
          reentered = true;
          // From inside the first send: a SysEx opens, another source's notes fill the hold, one more comes.
          inner->submit(2, 2, Words{sxStart, 0}, start);
          inner->submit(3, 3, Words(DestinationGate::holdCapacity, n1), start);
          inner->submit(3, 4, Words{n1}, start);
        }
        return midi::status::ok;
      },
      [](const DestinationGate::Settled&) { return true; });
  inner = &gate;
  auto sent = std::async(std::launch::async, [&] { return gate.submit(1, 1, Words{n0}, start).status; });
  if (sent.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "the nested send waits for the send it is made from\n");
    std::_Exit(1);  // the thread can't be joined
  }
  EXPECT_EQ(sent.get(), midi::status::ok);
  for (midi::HostTime later = start; later < start + 5'000'000'000; later += 33'000'000) gate.tick(later);
  Words expected{n0, sxStart, 0, cutEnd, 0};
  expected.insert(expected.end(), DestinationGate::holdCapacity + 1, n1);
  EXPECT_EQ(wire, expected);
}

// The priority the kernel runs a thread of this process at now (its "prio"
// less 100: 20 for a normal thread, below 0 for a real-time one, or one lent
// a real-time thread's priority).
long priorityOf(pid_t thread) {
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
  char text[1024] = {};
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return 1000;
  const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  const auto name = std::string_view(text, length).rfind(')');
  long priority = 1000;
  if (name == std::string_view::npos ||
      std::sscanf(text + name + 1, " %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %ld", &priority) != 1)
    return 1000;
  return priority;
}

// A real-time thread (the receive thread) that finds the hold full while the
// main thread, at normal priority, sends at the destination waits for it at
// its own priority: the main thread runs lent it until it has made room, so
// no thread in between can keep the receive thread waiting.
TEST(SysExHold, AThreadWaitingForRoomLendsItsPriorityToTheSender) {
  const std::uint32_t note = cv(0x90, 1, 1);
  std::atomic<bool> stallNext{false}, release{false};
  std::promise<pid_t> stalled;
  std::atomic<std::size_t> sent{0};
  DestinationGate gate(
      [&](std::span<const std::uint32_t> words) {
        if (stallNext.exchange(false)) {
          stalled.set_value(::gettid());
          while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sent += words.size();
        return midi::status::ok;
      },
      [](const DestinationGate::Settled&) { return true; });
  // A SysEx is open; another source's notes fill the hold behind it.
  gate.submit(1, 1, Words{sxStart, 0}, start);
  gate.submit(2, 2, Words(DestinationGate::holdCapacity, note), start);
  // The main thread ends the SysEx, then sends what was held; its send stalls.
  stallNext = true;
  std::thread mainThread([&] { gate.submit(1, 3, Words{sxEnd, 0}, start); });
  const pid_t sender = stalled.get_future().get();
  ASSERT_GE(priorityOf(sender), 0) << "the main thread runs at normal priority";
  std::promise<bool> realtime;
  std::thread receiveThread([&] {
    sched_param parameters{};
    parameters.sched_priority = 10;
    realtime.set_value(pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0);
    gate.submit(3, 4, Words{note}, start);  // finds the hold full
  });
  const bool isRealtime = realtime.get_future().get();
  long lent = priorityOf(sender);
  for (int i = 0; i < 200 && isRealtime && lent >= 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lent = priorityOf(sender);
  }
  release = true;
  mainThread.join();
  receiveThread.join();
  if (!isRealtime) GTEST_SKIP() << "no real-time scheduling here";
  EXPECT_LT(lent, 0) << "the main thread sent at its own priority while the real-time thread waited";
  // The rest of the release goes out at its pace.
  constexpr std::size_t everything = 2 + 2 + DestinationGate::holdCapacity + 1;
  for (midi::HostTime now = start; sent.load() < everything && now < start + 10'000'000'000; now += 33'000'000)
    gate.tick(now);
  EXPECT_EQ(sent.load(), everything);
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
  for (int tick = 0; tick < 100; ++tick) {  // what still waits goes out paced
    e.services.advanceHostTime(33'000'000);
    e->drain();
  }
  const Wire wire = read(studio.sent());
  EXPECT_EQ(wire.cut, 0u);
  EXPECT_EQ(wire.whole, rounds + rounds / 10);
  EXPECT_EQ(wire.others.size(), 2 * rounds);
}

}  // namespace
}  // namespace korvane
