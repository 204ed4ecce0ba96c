// Monitor ingest through the real engine on the simulated service: route hits,
// loopback-bus echo tracking, failures, offline routes, pause and switched-off inputs.
#include "tests/model/MonitorFixture.h"
#include "tests/support/LookupCounter.h"

#include "engine/DestinationGate.h"

#include <algorithm>
#include <cstdio>

namespace korvane::monitortest {
namespace {

using Case = RouteHit::Delivery::Case;

class Ingest : public MonitorFixture {};

TEST_F(Ingest, RoutedNoteOnGivesOneAcceptedHitWithTheSummaryAndLightsFromTheNextTick) {
  const Route r = route(keys, synth, [](Route& x) {
    x.transpose = 12;
    x.velocityScale = 50;
  });
  install({r});
  play(keys, {cv(0x90, 60, 100)});
  tickAfter(0.01);
  ASSERT_EQ(model->log().size(), 1u);
  const LogEntry& e = newest();
  ASSERT_EQ(e.routedTo.size(), 1u);
  EXPECT_EQ(e.routedTo[0].output.str(), "Synth");
  EXPECT_EQ(e.routedTo[0].detail.str(), "All ch \u00B7 +12 st \u00B7 vel 50%");
  EXPECT_EQ(e.routedTo[0].delivery, RouteHit::Delivery::accepted());
  EXPECT_EQ(model->incomingNotes(), (NoteVelocities{{60, 100}}));
  EXPECT_TRUE(model->activeRoutes().empty());  // stamped during ingest, shown from the next tick
  tickAfter(0.033);
  EXPECT_EQ(model->activeRoutes(), (RouteIDSet{r.id}));
  EXPECT_EQ(model->activeOutputs(), (UniqueIDSet{uid(synth)}));
  EXPECT_EQ(model->activeInputs(), (UniqueIDSet{uid(keys)}));
  tickAfter(0.12);  // 0.163 s after the message
  EXPECT_TRUE(model->activeRoutes().empty());
  EXPECT_TRUE(model->activeInputs().empty());
  // The engine sent what the hit says.
  EXPECT_EQ(services.sentTo(synth), (std::vector<std::uint32_t>{cv(0x90, 72, 50)}));
}

// A route's summary is made once per ingest for all the routes that share its
// settings, not once per route.
TEST_F(Ingest, RoutesWithTheSameSettingsShareOneSummaryText) {
  const auto up = [](Route& r) { r.transpose = 12; };
  install({route(keys, synth, up), route(keys, other, up), route(keys, bus.destination, up), route(keys, synth)});
  play(keys, {cv(0x90, 60, 100)});
  const korvane::testing::LookupCounter lookups;
  tickAfter(0.01);
  EXPECT_EQ(lookups.looked.filter(QStringLiteral("All ch")).size(), 2);
  EXPECT_EQ(lookups.looked.filter(QStringLiteral("%1 st")).size(), 1);
  ASSERT_EQ(newest().routedTo.size(), 4u);
  for (int hit = 0; hit < 3; ++hit) EXPECT_EQ(newest().routedTo[hit].detail.str(), "All ch \u00B7 +12 st");
  EXPECT_EQ(newest().routedTo[3].detail.str(), "All ch");
}

struct HitCase {
  std::string name;
  std::function<void(Route&)> edit;
  std::uint32_t word;
  std::size_t hits;
};

// A routed note that waits behind another input's SysEx to the same output
// shows that it waits, then how it went: sent after the SysEx's end, or
// failed when the output went away and the stalled wait ended.
TEST_F(Ingest, ACopyHeldBehindASysExShowsThatItWaitsThenHowItWent) {
  const midi::ObjectRef librarian = services.addDeviceSource("Librarian", "com.example.usbmidi");
  model->refreshPorts();
  install({route(librarian, synth, [](Route& r) { r.types = MessageTypeSet::all(); }), route(keys, synth)});
  for (const bool outputGoes : {false, true}) {
    play(librarian, {0x30160000u, 0});  // a SysEx's first piece
    play(keys, {cv(0x90, 60, 100)});
    tickAfter(0.01);
    const std::int64_t note = newest().id;
    EXPECT_EQ(newest().routedTo.at(0).delivery, RouteHit::Delivery::heldBySysEx()) << outputGoes;
    RouteHit::Delivery went = RouteHit::Delivery::accepted();
    if (outputGoes) {
      services.removeEndpoint(synth);
      model->refreshPorts();
      tickAfter(0.5);
      tickAfter(0.5);  // the SysEx stalled
      went = RouteHit::Delivery::failed(midi::status::objectNotFound);
    } else {
      play(librarian, {0x30360000u, 0});  // its end
      tickAfter(0.01);
    }
    EXPECT_EQ(model->log().entryWithID(note)->routedTo.at(0).delivery, went) << outputGoes;
  }
}

// A list of which the first message goes at once while the last waits behind
// another input's SysEx to the same output (a clock passes the hold; a SysEx
// that ends lets another input's held SysEx start): each hit shows its own
// result, the one that went at once and for good (sent, or its own failure),
// the waiting one that it waits and then how it went.
TEST_F(Ingest, AMessageThatWentAtOnceShowsItsOwnResult) {
  const midi::ObjectRef librarian = services.addDeviceSource("Librarian", "com.example.usbmidi");
  model->refreshPorts();
  const auto all = [](Route& r) { r.types = MessageTypeSet::all(); };
  install({route(librarian, synth, all), route(keys, synth, all)});
  constexpr std::uint32_t start = 0x30160000u, end = 0x30360000u;  // a SysEx's first and last piece
  struct Send {
    midi::ObjectRef from;
    std::vector<std::uint32_t> words;
  };
  struct Mixed {
    std::string name;
    std::vector<Send> before;  // what makes the hold
    Send mixed;
    MessageKind went, waited;  // the first and the last message of `mixed`
    Send after;                // what ends the hold
  };
  const std::vector<Mixed> cases = {
      {"a clock passes", {{librarian, {start, 0}}}, {keys, {sys(0xF8), cv(0x90, 60, 100)}}, MessageKind::clock,
       MessageKind::noteOn, {librarian, {end, 0}}},
      {"a SysEx ends first", {{librarian, {start, 0}}, {keys, {start, 0}}},
       {librarian, {end, 0, cv(0x90, 61, 100)}}, MessageKind::sysex, MessageKind::noteOn, {keys, {end, 0}}},
  };
  auto newestOf = [&](midi::ObjectRef from, MessageKind kind) {
    for (auto entry = model->log().rbegin(); entry != model->log().rend(); ++entry)
      if (entry->sourceID == uid(from) && entry->kind == kind) return entry->id;
    return std::int64_t{-1};
  };
  auto delivery = [&](std::int64_t id) { return model->log().entryWithID(id)->routedTo.at(0).delivery; };
  const RouteHit::Delivery refused = RouteHit::Delivery::failed(midi::status::sendFailed);
  for (const Mixed& c : cases) {
    for (const bool refusing : {false, true}) {
      const std::string name = c.name + (refusing ? ", refused" : "");
      services.setSendStatus(synth, midi::status::ok);
      services.clearSent();
      for (const Send& send : c.before) play(send.from, send.words);
      services.setSendStatus(synth, refusing ? midi::status::sendFailed : midi::status::ok);
      play(c.mixed.from, c.mixed.words);
      tickAfter(0.01);
      const std::int64_t went = newestOf(c.mixed.from, c.went), waited = newestOf(c.mixed.from, c.waited);
      ASSERT_TRUE(went >= 0 && waited >= 0) << name;
      if (!refusing) {
        const std::vector<std::uint32_t> sent = services.sentTo(synth);
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.mixed.words.front()), sent.end()) << name << ": it waited";
        EXPECT_EQ(std::find(sent.begin(), sent.end(), c.mixed.words.back()), sent.end()) << name << ": it went";
      }
      const RouteHit::Delivery wentThen = refusing ? refused : RouteHit::Delivery::accepted();
      EXPECT_EQ(delivery(went), wentThen) << name;
      EXPECT_EQ(delivery(waited), RouteHit::Delivery::heldBySysEx()) << name;
      services.setSendStatus(synth, midi::status::sendFailed);  // the output refuses the held one when it goes
      play(c.after.from, c.after.words);
      tickAfter(0.01);
      EXPECT_EQ(delivery(went), wentThen) << name << " (after the hold)";
      EXPECT_EQ(delivery(waited), refused) << name;
    }
  }
}

// However many one-note lists wait behind a SysEx, every hit that showed that
// it waits ends in "sent" or its failure: also past the hold's size (which
// cuts the SysEx), and with an output that refuses them all.
TEST_F(Ingest, EveryHeldHitEndsInItsResultHoweverManyWereHeld) {
  const midi::ObjectRef librarian = services.addDeviceSource("Librarian", "com.example.usbmidi");
  model->refreshPorts();
  model->setLogCapacity(Preferences::maxLogCapacity);
  install({route(librarian, synth, [](Route& r) { r.types = MessageTypeSet::all(); }), route(keys, synth)});
  struct Load {
    std::size_t notes;
    midi::Status status;
  };
  for (const Load& c : {Load{20'000, midi::status::ok}, Load{21'000, midi::status::sendFailed},
                        Load{25'000, midi::status::sendFailed}}) {
    model->clearLog();
    services.setSendStatus(synth, midi::status::ok);
    play(librarian, {0x30160000u, 0});
    services.setSendStatus(synth, c.status);
    for (std::size_t n = 0; n < c.notes; ++n) play(keys, {cv(0x90, static_cast<std::uint32_t>(n % 128), 100)});
    tickAfter(0.01);
    std::size_t waited = 0;
    for (const LogEntry& entry : model->log()) {
      waited += entry.kind == MessageKind::noteOn && entry.routedTo.at(0).delivery.kind == Case::heldBySysEx ? 1 : 0;
    }
    play(librarian, {0x30360000u, 0});
    for (int tick = 0; tick < 100; ++tick) tickAfter(0.033);  // what waited goes out at its pace
    const RouteHit::Delivery went =
        c.status == midi::status::ok ? RouteHit::Delivery::accepted() : RouteHit::Delivery::failed(c.status);
    std::size_t notes = 0, resolved = 0, stillWaiting = 0;
    for (const LogEntry& entry : model->log()) {
      if (entry.kind != MessageKind::noteOn) continue;
      ++notes;
      resolved += entry.routedTo.at(0).delivery == went ? 1 : 0;
      stillWaiting += entry.routedTo.at(0).delivery.kind == Case::heldBySysEx ? 1 : 0;
    }
    std::printf("  %zu notes: %zu showed that they wait, %zu resolved, %zu still wait\n", c.notes, waited, resolved,
                stillWaiting);
    EXPECT_EQ(notes, c.notes);
    if (c.notes <= DestinationGate::holdCapacity) {
      EXPECT_EQ(waited, c.notes);
    }
    EXPECT_EQ(stillWaiting, 0u) << c.notes;
    EXPECT_EQ(resolved, c.notes) << c.notes;
  }
}

TEST_F(Ingest, FiltersAndTransformsDecideTheHitsAsTheEngineDoes) {
  const std::vector<HitCase> cases = {
      {"transpose out of range", [](Route& r) { r.transpose = 80; }, cv(0x90, 60, 100), 0},
      {"control change through that route", [](Route& r) { r.transpose = 80; }, cv(0xB0, 7, 100), 1},
      {"channel 2 route, note on channel 3", [](Route& r) { r.channelIn = 2; }, cv(0x92, 60, 100), 0},
      {"channel 2 route, note on channel 2", [](Route& r) { r.channelIn = 2; }, cv(0x91, 60, 100), 1},
      {"channel route passes a clock with system", [](Route& r) {
         r.channelIn = 2;
         r.types = MessageTypeSet::all();
       }, sys(0xF8), 1},
      {"clock without the system group", [](Route&) {}, sys(0xF8), 0},
      {"stored channel 0 is channel 1 to the engine", [](Route& r) { r.channelIn = 0; }, cv(0x90, 60, 100), 1},
      {"stored channel 20 is channel 16 to the engine", [](Route& r) { r.channelIn = 20; }, cv(0x9F, 60, 100), 1},
      {"transpose saturates at -128", [](Route& r) { r.transpose = -100000; }, cv(0x90, 127, 100), 0},
      {"note-off with velocity 0 is transposed", [](Route& r) { r.transpose = 1; }, cv(0x90, 127, 0), 0},
      {"input by name only", [](Route& r) { r.input.uniqueID = 424242; }, cv(0x90, 60, 1), 1},
      {"disabled route", [](Route& r) { r.isEnabled = false; }, cv(0x90, 60, 1), 0},
  };
  for (const auto& c : cases) {
    install({route(keys, synth, c.edit)});
    services.clearSent();
    play(keys, {c.word});
    tickAfter(0.01);
    ASSERT_FALSE(model->log().empty()) << c.name;
    EXPECT_EQ(newest().routedTo.size(), c.hits) << c.name;
    EXPECT_EQ(services.sentTo(synth).size(), c.hits) << c.name << " (engine)";
  }
}

TEST_F(Ingest, HitMirrorMatchesEverySentWordThroughTheBus) {
  // Through the loopback bus the model records the exact word it expects
  // back, so every transformation must agree bit for bit with the engine's.
  const std::vector<int> scales = {0, 1, 25, 50, 99, 101, 150, 200, 333};
  for (const int scale : scales) {
    install({route(keys, bus.destination, [&](Route& r) {
      r.velocityScale = scale;
      r.transpose = -3;
      r.channelOut = 5;
    })});
    services.clearSent();
    std::vector<std::uint32_t> words;
    for (std::uint32_t v = 1; v < 128; ++v) words.push_back(cv(0x90, 40, v));
    play(keys, words);
    tickAfter(0.01);
    const auto pending = model->busTracking().pendingEchoes();
    const auto sent = services.sentTo(bus.destination);
    ASSERT_EQ(pending.size(), sent.size()) << scale;
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(pending[i].word, sent[i] & 0xF0FFFFFFu) << scale;
    services.deliverPending();
    tickAfter(0.01);
    EXPECT_FALSE(model->busTracking().hasPendingEchoes()) << scale;
  }
}

TEST_F(Ingest, EchoSeenOnTheBusWithinTheWindow) {
  install({route(keys, bus.destination)});
  LogSignalCounter counter(*model);
  play(keys, {cv(0x90, 60, 100)});
  tickAfter(0.01);
  const std::int64_t id = newest().id;
  EXPECT_EQ(newest().routedTo.at(0).delivery.kind, Case::awaitingBus);
  EXPECT_EQ(newest().routedTo.at(0).output.str(), "Midi Through Port-0");
  services.deliverPending();  // the bus echoes the copy back
  tickAfter(0.033);
  EXPECT_EQ(model->log().entryWithID(id)->routedTo.at(0).delivery.kind, Case::seenOnBus);
  EXPECT_EQ(counter.deliveries, 1);
  // The echo itself is an entry of the bus input.
  EXPECT_EQ(newest().sourceName.str(), "Midi Through Port-0");
  tickAfter(0.5);
  EXPECT_EQ(model->log().entryWithID(id)->routedTo.at(0).delivery.kind, Case::seenOnBus);
}

TEST_F(Ingest, EchoNotSeenIsMarkedOnTheFirstTickPastTheDeadline) {
  install({route(keys, bus.destination)});
  play(keys, {cv(0x90, 60, 100)});
  tickAfter(0.01);
  const std::int64_t id = newest().id;
  tickAfter(0.2);
  EXPECT_EQ(model->log().entryWithID(id)->routedTo.at(0).delivery.kind, Case::awaitingBus);
  tickAfter(0.06);  // past now + 0.25 of the ingest
  EXPECT_EQ(model->log().entryWithID(id)->routedTo.at(0).delivery.kind, Case::notSeenOnBus);
  // A late echo matches nothing and is remembered as a bus message.
  services.deliverPending();
  tickAfter(0.01);
  EXPECT_EQ(model->log().entryWithID(id)->routedTo.at(0).delivery.kind, Case::notSeenOnBus);
  EXPECT_EQ(model->busTracking().recentCount(), 1u);
}

TEST_F(Ingest, EchoDrainedBeforeItsMessageIsSeenAtOnce) {
  install({route(keys, bus.destination)});
  model->ingest({}, {});  // nothing: bus sources not recomputed
  const midi::HostTime t = services.hostTime();
  const std::vector<CapturedEvent> events = {
      {t, bus.source, cv(0x90, 60, 100, 3), 0, 900},  // the echo first, on another group
      {t, keys, cv(0x90, 60, 100), 0, 901},
  };
  model->ingest(events, {});
  EXPECT_EQ(newest().routedTo.at(0).delivery.kind, Case::seenOnBus);
  EXPECT_EQ(model->busTracking().recentCount(), 0u);
}

TEST_F(Ingest, SysExIntoTheBusIsAcceptedNeverAwaited) {
  install({route(keys, bus.destination, [](Route& r) { r.types = MessageTypeSet::all(); })});
  play(keys, {0x30047E7Fu, 0x06010000u});
  tickAfter(0.01);
  EXPECT_EQ(newest().kind, MessageKind::sysex);
  EXPECT_EQ(newest().routedTo.at(0).delivery.kind, Case::accepted);
  EXPECT_FALSE(model->busTracking().hasPendingEchoes());
}

TEST_F(Ingest, FailedSendsApplyToTheirBatchOnly) {
  install({route(keys, synth), route(keys, other)});
  services.setSendStatus(synth, midi::status::sendFailed);
  play(keys, {cv(0x90, 60, 100), cv(0x80, 60, 0)});
  services.setSendStatus(synth, 0);
  play(keys, {cv(0x90, 61, 100)});
  tickAfter(0.01);
  ASSERT_EQ(model->log().size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(model->log()[i].routedTo.at(0).delivery, RouteHit::Delivery::failed(midi::status::sendFailed));
    EXPECT_EQ(model->log()[i].routedTo.at(1).delivery, RouteHit::Delivery::accepted());
  }
  EXPECT_EQ(model->log()[2].routedTo.at(0).delivery, RouteHit::Delivery::accepted());
}

TEST_F(Ingest, OfflineRouteGivesOfflineHitsAndBypassGivesNone) {
  Route gone = route(keys, synth, [](Route& r) { r.output = PortRef{777, "Unplugged Synth"}; });
  install({gone});
  play(keys, {cv(0x90, 60, 100), sys(0xF8)});
  tickAfter(0.01);
  ASSERT_EQ(model->log().size(), 2u);
  ASSERT_EQ(model->log()[0].routedTo.size(), 1u);
  EXPECT_EQ(model->log()[0].routedTo[0].output.str(), "Unplugged Synth");
  EXPECT_EQ(model->log()[0].routedTo[0].delivery, RouteHit::Delivery::offline());
  EXPECT_TRUE(model->log()[1].routedTo.empty());  // clock: not in the route's groups
  tickAfter(0.033);
  EXPECT_TRUE(model->activeRoutes().empty());  // offline hits stamp nothing
  model->toggleBypass();
  play(keys, {cv(0x90, 62, 100)});
  tickAfter(0.01);
  EXPECT_TRUE(newest().routedTo.empty());
}

TEST_F(Ingest, PausedMonitorLogsNothingButStillTracks) {
  const Route r = route(keys, bus.destination);
  install({r});
  model->setMonitorPaused(true);
  play(keys, {cv(0x90, 64, 90)});
  tickAfter(0.01);
  EXPECT_TRUE(model->log().empty());
  ASSERT_TRUE(model->lastEntry());
  EXPECT_EQ(model->lastEntry()->routedTo.at(0).delivery.kind, Case::accepted);  // no echo awaited
  EXPECT_FALSE(model->busTracking().hasPendingEchoes());
  EXPECT_EQ(model->incomingNotes(), (NoteVelocities{{64, 90}}));
  EXPECT_EQ(model->lastEntryBySource().count(uid(keys)), 1u);
  tickAfter(0.033);
  EXPECT_EQ(model->activeRoutes(), (RouteIDSet{r.id}));
  EXPECT_EQ(model->totalMessages(), 1);
}

TEST_F(Ingest, SwitchedOffInputIsNotLoggedAndItsNotesAreNotTracked) {
  model->setMonitorDisabledInputs({uid(keys)});
  play(keys, {cv(0x90, 64, 90), cv(0xB0, 7, 1)});
  tickAfter(0.01);
  EXPECT_TRUE(model->log().empty());
  EXPECT_TRUE(model->incomingNotes().empty());
  ASSERT_EQ(model->lastEntryBySource().count(uid(keys)), 1u);
  EXPECT_EQ(model->lastEntryBySource().at(uid(keys)).kind, MessageKind::controlChange);
}

TEST_F(Ingest, SysExAssembledAcrossEventsAndTicks) {
  play(keys, {0x30167E7Fu, 0x06010203u});  // start, 6 bytes
  tickAfter(0.01);
  EXPECT_TRUE(model->log().empty());
  play(keys, {0x30260405u, 0x06070809u});  // continue
  play(keys, {0x30320A0Bu, 0x00000000u});  // end, 2 bytes
  tickAfter(0.01);
  ASSERT_EQ(model->log().size(), 1u);
  EXPECT_EQ(newest().kind, MessageKind::sysex);
  EXPECT_EQ(newest().bytes.size(), 16u);
  EXPECT_EQ(newest().id, 0);  // the unfinished parts used no ID
  EXPECT_EQ(model->totalMessages(), 3);
}

TEST_F(Ingest, IncomingNotesFollowNoteOnAndOffOfAllChannels) {
  play(keys, {cv(0x90, 60, 100), cv(0x91, 62, 80), cv(0x90, 62, 0), cv(0x92, 67, 5)});
  tickAfter(0.01);
  EXPECT_EQ(model->incomingNotes(), (NoteVelocities{{60, 100}, {67, 5}}));
  model->allNotesOff();
  EXPECT_TRUE(model->incomingNotes().empty());
}

TEST_F(Ingest, ClockAndActiveSensingAreNotTheLatestEntry) {
  play(keys, {cv(0xB0, 1, 2), sys(0xF8), sys(0xFE)});
  tickAfter(0.01);
  ASSERT_TRUE(model->lastEntry());
  EXPECT_EQ(model->lastEntry()->kind, MessageKind::controlChange);
  EXPECT_EQ(model->log().size(), 3u);
}

TEST_F(Ingest, UnlistedSourceCountsButGivesNoEntry) {
  const midi::HostTime t = services.hostTime();
  model->ingest({{t, 0xDEAD, cv(0x93, 60, 100), 0, 1}}, {});
  EXPECT_TRUE(model->log().empty());
  EXPECT_EQ(model->totalMessages(), 1);
  model->updateActiveChannels(model->now());
  EXPECT_EQ(model->activeChannels(), (ChannelSet{4}));
}

TEST_F(Ingest, DeliveryForAnEntryNoLongerInTheLogChangesNothing) {
  LogSignalCounter counter(*model);
  model->setDelivery(RouteHit::Delivery::seenOnBus(), 12345, 0);
  EXPECT_EQ(counter.changed, 1);  // the log notifies on every call
  EXPECT_EQ(counter.deliveries, 0);
}

}  // namespace
}  // namespace korvane::monitortest
