// The tick and the log operations on the model.
#include <QFile>

#include "tests/model/MonitorFixture.h"

namespace korvane::monitortest {
namespace {

class Tick : public MonitorFixture {};

// With nothing played, once routes are installed and the startup window has passed, twenty ticks
// must emit none of the eleven change signals connected below and no log signal. A property
// re-announced on every tick whether or not its value changed would fail here.
TEST_F(Tick, IdleTickEmitsNothing) {
  model->tick();  // first tick installs routes
  tickAfter(2.0);  // past the first save check and one bucket
  int emitted = 0;
  // A direct count: every signal through a counter lambda.
  LogSignalCounter counter(*model);
  // The connections are kept so they can be cut before the test ends. The lambda holds a reference
  // to the local emitted, and the model outlives this scope inside the fixture.
  std::vector<QMetaObject::Connection> all;
  auto count = [&emitted] { ++emitted; };
  all.push_back(QObject::connect(model.get(), &AppModel::throughputChanged, count));
  all.push_back(QObject::connect(model.get(), &AppModel::messagesPerSecondChanged, count));
  all.push_back(QObject::connect(model.get(), &AppModel::activeInputsChanged, count));
  all.push_back(QObject::connect(model.get(), &AppModel::activeOutputsChanged, count));
  all.push_back(QObject::connect(model.get(), &AppModel::activeRoutesChanged, count));
  all.push_back(QObject::connect(model.get(), &AppModel::activeChannelsChanged, count));
  all.push_back(QObject::connect(model.get(), &AppModel::clockBPMChanged, count));
  all.push_back(QObject::connect(model.get(), &AppModel::totalMessagesChanged, count));
  all.push_back(QObject::connect(model.get(), &AppModel::incomingNotesChanged, count));
  all.push_back(QObject::connect(model.get(), &AppModel::lastEntryChanged, count));
  all.push_back(QObject::connect(model.get(), &AppModel::droppedMessagesChanged, count));
  // 20 ticks at 0.033 s each give 0.66 s of idle running.
  for (int i = 0; i < 20; ++i) tickAfter(0.033);
  EXPECT_EQ(emitted, 0);
  EXPECT_EQ(counter.changed, 0);
  for (auto& c : all) QObject::disconnect(c);
}

// Three note-ons are routed to the loopback bus, and their echoes are delivered before the tick.
// The tick must report them as one changed and one appended signal carrying all six rows, not one
// signal per message.
TEST_F(Tick, OneLogSignalSetPerTick) {
  install({route(keys, bus.destination)});
  LogSignalCounter counter(*model);
  play(keys, {cv(0x90, 60, 100), cv(0x90, 61, 100), cv(0x90, 62, 100)});
  services.deliverPending();  // echoes arrive in the same tick as their messages
  tickAfter(0.01);
  EXPECT_EQ(counter.changed, 1);
  EXPECT_EQ(counter.appended, 1);
  EXPECT_EQ(counter.appendedRows, 6);  // three notes, three echoes
  EXPECT_EQ(counter.deliveries, 3);
  // Entries 0 to 2 are the three originals. Each has one route hit, marked seenOnBus because its
  // echo came back in the same tick.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(model->log()[i].routedTo.at(0).delivery.kind, RouteHit::Delivery::Case::seenOnBus);
}

// Status 0x95 is a note-on whose low nibble 5 is channel 6 when counted from 1. The capture is at
// time zero, and each of the 70 ticks records whether the input and channel 6 still count as
// active.
TEST_F(Tick, ActivityWindowsOfOneMessage) {
  play(keys, {cv(0x95, 60, 100)});
  std::vector<bool> inputActive;
  std::vector<bool> channelActive;
  // 70 ticks at 0.033 s reach 2.31 s, past both windows, so each count covers the whole window.
  // For the channel, the 60th tick is at 1.98 s and the 61st, at 2.013 s, is out.
  for (int i = 0; i < 70; ++i) {
    tickAfter(0.033);
    inputActive.push_back(model->activeInputs().count(uid(keys)) > 0);
    channelActive.push_back(model->activeChannels().count(6) > 0);
  }
  // Ticks at 0.033 … 0.132 s are within 0.15 s of the capture; 0.165 s is not.
  EXPECT_EQ(std::count(inputActive.begin(), inputActive.end(), true), 4);
  EXPECT_TRUE(inputActive[0] && inputActive[3] && !inputActive[4]);
  // Channel 6 for 2 s: ticks up to 1.98 s.
  EXPECT_EQ(std::count(channelActive.begin(), channelActive.end(), true), 60);
}

// The throughput series always holds 28 buckets. Ten control changes played at once appear only
// when the newest bucket closes, on the eighth tick. After 40 more ticks (1.32 s), the rate is
// back to 0, yet the 10 is still among the 28 buckets and appears there exactly once, so closed
// buckets shift along rather than repeat.
TEST_F(Tick, ThroughputBucketsAndRate) {
  model->tick();
  EXPECT_EQ(model->throughput(), Buckets(28, 0));
  std::vector<std::uint32_t> words(10, cv(0xB0, 1, 1));
  play(keys, words);
  int ticks = 0;
  // The 20-tick bound stops the loop if the bucket never fills; the tick count is then checked
  // below.
  while (model->throughput().back() == 0 && ticks < 20) {
    tickAfter(0.033);
    ++ticks;
  }
  EXPECT_EQ(ticks, 8);  // the bucket closes on the eighth tick (0.264 s)
  EXPECT_EQ(model->throughput().back(), 10);
  EXPECT_EQ(model->throughput().size(), 28u);
  EXPECT_EQ(model->messagesPerSecond(), 10);
  for (int i = 0; i < 40; ++i) tickAfter(0.033);
  EXPECT_EQ(model->messagesPerSecond(), 0);
  EXPECT_EQ(std::count(model->throughput().begin(), model->throughput().end(), 10), 1);
}

// One tempo case: the BPM the clocks are played at and the readout expected. All three cases below
// expect the two to be equal.
struct TempoCase {
  double bpm;
  double shown;
};

TEST_F(Tick, ClockTempoAndItsTimeout) {
  const std::vector<TempoCase> cases = {{120.0, 120.0}, {93.5, 93.5}, {60.0, 60.0}};
  for (const auto& c : cases) {
    // MIDI clock sends 24 pulses per quarter note, so the pulse gap is 60/(bpm·24) s: 1/48 ≈
    // 0.0208 s at 120 BPM and 1/24 ≈ 0.0417 s at 60 BPM.
    const double interval = 60.0 / (c.bpm * 24.0);
    for (int i = 0; i < 48; ++i) {
      play(keys, {sys(0xF8)});
      advance(interval);
      // Ticking on every fourth pulse hands each tick several queued clocks at once, so the tempo
      // must come from their capture times, not from tick times.
      if (i % 4 == 0) model->tick();
    }
    model->tick();
    ASSERT_TRUE(model->clockBPM()) << c.bpm;
    EXPECT_DOUBLE_EQ(*model->clockBPM(), c.shown);
    tickAfter(1.01);  // more than one second after the last clock
    EXPECT_FALSE(model->clockBPM()) << c.bpm;
  }
  // A single clock after the silence gives no readout.
  play(keys, {sys(0xF8)});
  // One pulse alone has no interval to measure, so the readout stays empty.
  tickAfter(0.01);
  EXPECT_FALSE(model->clockBPM());
}

// Each pulse comes back from the loopback bus 1 ms later as a clock from a second source. If both
// sources fed one interval stream, gaps of 1 ms and about 19.8 ms would alternate and the readout
// would be far from 120.
TEST_F(Tick, AClockRoutedIntoTheLoopbackBusComesBackButTheTempoStaysTheSourcesOwn) {
  // The route's types are set to all so that system realtime clocks pass through the route too.
  install({route(keys, bus.destination, [](Route& r) { r.types = MessageTypeSet::all(); })});
  const double interval = 60.0 / (120.0 * 24.0);
  for (int i = 0; i < 96; ++i) {
    play(keys, {sys(0xF8)});
    advance(0.001);
    services.deliverPending();  // the bus echoes the routed copy a millisecond later
    advance(interval - 0.001);
    if (i % 4 == 0) model->tick();
  }
  model->tick();
  const auto fromBus = std::count_if(model->log().begin(), model->log().end(),
                                     [](const LogEntry& e) { return e.sourceName.str() == "Midi Through Port-0"; });
  EXPECT_EQ(fromBus, 96);  // the copies did come back as a second clock source
  ASSERT_TRUE(model->clockBPM());
  EXPECT_DOUBLE_EQ(*model->clockBPM(), 120.0);
}

// Keys at 120 BPM and the drum machine at 90 BPM, offset by 3 ms, are merged into one timeline
// with a tick after every pulse. Every readout seen must be exactly one of the two tempos, never a
// value between them.
TEST_F(Tick, TwoClockSourcesNeverBlendTheReadoutFollowsTheLatest) {
  const midi::ObjectRef drums = services.addDeviceSource("Drum Machine", "com.example.usbmidi");
  model->refreshPorts();
  // Keys at 120 BPM, the drum machine at 90 BPM, interleaved in time.
  struct Clock {
    double time;
    midi::ObjectRef source;
  };
  std::vector<Clock> clocks;
  // 60 pulses at 1/48 s span 1.229 s, and 45 pulses at 1/36 s span 1.225 s once the 3 ms offset is
  // added, so both streams cover about the same span.
  for (int i = 0; i < 60; ++i) clocks.push_back({i * 60.0 / (120.0 * 24.0), keys});
  for (int i = 0; i < 45; ++i) clocks.push_back({0.003 + i * 60.0 / (90.0 * 24.0), drums});
  std::sort(clocks.begin(), clocks.end(), [](const Clock& a, const Clock& b) { return a.time < b.time; });
  double now = 0;
  std::set<double> shown;
  for (const Clock& clock : clocks) {
    // advance is given the gap since the previous pulse, so time moves forward to each pulse's
    // absolute time in sorted order.
    advance(clock.time - now);
    now = clock.time;
    play(clock.source, {sys(0xF8)});
    model->tick();  // each clock looked at on its own: the readout is the tempo of its source
    if (model->clockBPM()) shown.insert(*model->clockBPM());
  }
  EXPECT_EQ(shown, (std::set<double>{90.0, 120.0}));
  // The last clock in the timeline is a keys pulse at 1.229 s, so one more keys interval keeps
  // that source's rhythm. value_or(0) turns an empty readout into a failed comparison.
  advance(60.0 / (120.0 * 24.0));
  play(keys, {sys(0xF8)});
  tickAfter(0.001);
  EXPECT_DOUBLE_EQ(model->clockBPM().value_or(0), 120.0);
}

// 51 batches of 1,000 clocks make 51,000 events. The 1,000 beyond the inbox cap are counted as
// dropped, and the log holds its default capacity of 10,000.
TEST_F(Tick, DroppedMessagesAddUp) {
  std::vector<std::uint32_t> words(1000, sys(0xF8));
  for (int i = 0; i < 51; ++i) play(keys, words);  // 51,000 events: 1,000 over the inbox cap
  tickAfter(0.01);
  EXPECT_EQ(model->droppedMessages(), 1000);
  EXPECT_EQ(model->log().size(), 10000u);  // default capacity
}

// setRoutes is called before the first note, yet that note goes out untransposed. Only the note
// played after the next tick goes out 5 semitones up (60 → 65), so the edited table applies only
// from that point on.
TEST_F(Tick, RouteEditInstallsOnceOnTheNextTick) {
  install({route(keys, synth)});
  auto routes = model->routes();
  routes[0].transpose = 5;
  model->setRoutes(routes);
  play(keys, {cv(0x90, 60, 100)});  // routed with the old table
  model->tick();
  play(keys, {cv(0x90, 60, 100)});
  model->tick();
  EXPECT_EQ(services.sentTo(synth), (std::vector<std::uint32_t>{cv(0x90, 60, 100), cv(0x90, 65, 100)}));
}

// ---- Log operations ----

class Log : public MonitorFixture {};

// Five batches of 1,000 control changes give ids 0–4999. Lowering the capacity to 1,000 evicts the
// 4,000 oldest in one eviction and one changed signal, keeps ids 4000–4999, all in the control
// group, and stores 1,000 in preferences.
TEST_F(Log, CapacityLoweredKeepsTheNewestAndIsStored) {
  model->setLogCapacity(10000);
  std::vector<std::uint32_t> words(1000, cv(0xB0, 7, 1));
  for (int i = 0; i < 5; ++i) play(keys, words);
  tickAfter(0.01);
  ASSERT_EQ(model->log().size(), 5000u);
  LogSignalCounter counter(*model);
  model->setLogCapacity(1000);
  EXPECT_EQ(model->log().size(), 1000u);
  EXPECT_EQ(model->log().front().id, 4000);
  EXPECT_EQ(model->log().count(MessageGroup::control), 1000);
  EXPECT_EQ(counter.evictedRows, 4000);
  EXPECT_EQ(counter.changed, 1);
  EXPECT_EQ(preferences->logCapacity(), 1000);
}

// With a capacity of 1,000 and 600 entries already held, 600 more in one tick overflow by 200.
// That tick evicts 200 and appends 600, ending with ids 200–1199.
TEST_F(Log, FullLogEvictsPerTick) {
  model->setLogCapacity(1000);
  std::vector<std::uint32_t> words(600, cv(0x90, 1, 1));
  play(keys, words);
  tickAfter(0.01);
  LogSignalCounter counter(*model);
  play(keys, words);
  tickAfter(0.033);
  EXPECT_EQ(counter.evictedRows, 200);
  EXPECT_EQ(counter.appendedRows, 600);
  EXPECT_EQ(model->log().size(), 1000u);
  EXPECT_EQ(model->log().back().id, 1199);
}

// Clearing empties the log and resets the selection and the dropped count, but ids keep counting:
// after ids 0 and 1, the next entry is 2. lastEntry is kept, and the group counts restart, so only
// the new note is counted.
TEST_F(Log, ClearKeepsCountingIDsAndResetsSelectionAndDrops) {
  play(keys, {cv(0x90, 1, 1), cv(0x90, 2, 1)});
  tickAfter(0.01);
  model->setSelectedEntryID(1);
  LogSignalCounter counter(*model);
  model->clearLog();
  EXPECT_TRUE(model->log().empty());
  EXPECT_FALSE(model->selectedEntryID());
  EXPECT_EQ(model->droppedMessages(), 0);
  EXPECT_EQ(counter.cleared, 1);
  EXPECT_EQ(counter.changed, 1);
  EXPECT_TRUE(model->lastEntry());  // survives clearing
  play(keys, {cv(0x90, 3, 1)});
  tickAfter(0.01);
  EXPECT_EQ(newest().id, 2);
  EXPECT_EQ(model->log().count(MessageGroup::notes), 1);
}

// Four entries are filtered in stages. Hiding clocks removes the 0xF8. The control group keeps the
// two CCs. The search is trimmed and ignores case, so "  VOLUME " matches only CC 7, which is at
// filtered index 0.
TEST_F(Log, FilteredEntriesUseTheModelsSettings) {
  play(keys, {cv(0xB0, 7, 100), cv(0xB0, 74, 1), sys(0xF8), cv(0x90, 60, 1)});
  tickAfter(0.01);
  EXPECT_EQ(model->filteredEntries().size(), 4u);
  model->setHideClock(true);
  EXPECT_EQ(model->filteredEntries().size(), 3u);
  model->setMonitorFilter(MessageGroup::control);
  model->setMonitorSearch("  VOLUME ");
  const auto found = model->filteredEntries();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].data1, 7);
  EXPECT_EQ(model->filteredIndexes(), (std::vector<std::size_t>{0}));
  model->setMonitorFilter(std::nullopt);
  // "c4" matches note 60 under the default C4 naming of middle C. After the preference switches to
  // C3, note 60 is named C3, and the same search finds nothing.
  model->setMonitorSearch("c4");
  EXPECT_EQ(model->filteredEntries().size(), 1u);
  preferences->setValue(Preferences::middleCKey, "C3");
  EXPECT_EQ(model->filteredEntries().size(), 0u);
}

// The CSV has one header line and one row: time as mm:ss.mmm, channel counted from 1, data as note
// name and number, an empty routed_to for an unrouted message, and the bytes in hex (0x3C = 60,
// 0x64 = 100). The file written by writeCSV must match exportCSV byte for byte.
TEST_F(Log, ExportCSVOfTheWholeLog) {
  play(keys, {cv(0x90, 60, 100)});
  tickAfter(0.5);
  const QByteArray csv = model->exportCSV();
  EXPECT_EQ(csv.toStdString(),
            "time,source,channel,type,data,value,routed_to,raw\n"
            "00:00.000,Keys,1,Note On,C4  60,100,,90 3C 64");
  const QString path = dir.filePath("log.csv");
  QString error;
  EXPECT_TRUE(model->writeCSV(path, &error)) << error.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), csv);
}

// A path under a missing folder must make writeCSV return false and fill the error text.
TEST_F(Log, FailedCSVExportIsReportedAsAnError) {
  QString error;
  EXPECT_FALSE(model->writeCSV(dir.filePath("no/such/folder/log.csv"), &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace korvane::monitortest
