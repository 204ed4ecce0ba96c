// The model core and lifecycle, and AppModel.startEngine.
#include <QDir>

#include <mutex>

#include "ModelFixture.h"
#include "model/AtomicWrite.h"

namespace korvane::testing {
namespace {

// Collects warnings while alive.
class WarningCatcher {
 public:
  // Registers itself in the shared static slot before installing the handler, so the first warning
  // that arrives already finds this catcher. Only QtWarningMsg texts are kept. Other message types
  // are dropped here and not passed on to the previous handler.
  WarningCatcher() {
    current() = this;
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture this.
    // That is why it reaches the catcher through the static current() instead.
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtWarningMsg && current() != nullptr) current()->lines << text;
    });
  }
  // Puts back the handler that was active before this catcher. With two catchers alive at once,
  // the newer one receives every warning, and whichever is destroyed first clears the slot for
  // both.
  ~WarningCatcher() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  QStringList lines;

 private:
  // Function-local static that holds the one active catcher. Both the handler lambda and the
  // constructor and destructor read it.
  static WarningCatcher*& current() {
    static WarningCatcher* catcher = nullptr;
    return catcher;
  }
  QtMessageHandler previous_ = nullptr;
};

using Core = ModelFixture;

// No state file exists yet, so every value below is a built-in default. The throughput history
// starts as 28 zero buckets.
TEST_F(Core, FirstLaunchUsesTheDefaultStateAndWritesItAtTheFirstSaveCheck) {
  AppModel& m = start();
  ASSERT_EQ(m.presets().size(), 1u);
  EXPECT_EQ(m.presets()[0].name, "Default");
  EXPECT_EQ(m.currentPresetID(), m.presets()[0].id);
  EXPECT_EQ(m.pads(), defaultPads());
  EXPECT_TRUE(m.routes().empty());
  EXPECT_FALSE(m.routingBypassed());
  EXPECT_FALSE(m.selectedRouteID());
  EXPECT_EQ(m.mode(), AppMode::monitor);
  EXPECT_EQ(m.throughput(), Buckets(28, 0));
  EXPECT_EQ(m.log().capacity(), 10000);
  EXPECT_EQ(m.sendChannel(), 1);
  EXPECT_EQ(m.keyboardBaseNote(), 48);
  EXPECT_EQ(m.ccNumber(), 74);
  EXPECT_FALSE(m.engineError());

  // Half a second after start, no save check has written anything yet. The file appears only once
  // more than a second has passed in total.
  tickAfter(0.5);
  EXPECT_FALSE(QFile::exists(stateFile()));
  tickAfter(0.6);  // more than a second after start
  ASSERT_TRUE(QFile::exists(stateFile()));
  const PersistedState saved = fileState();
  EXPECT_EQ(saved, m.makePersistedState());
  EXPECT_EQ(saved.currentPresetID, m.presets()[0].id);
  // The saved state records the unique IDs that the app's virtual endpoints were given at start,
  // so a later launch can ask for the same ones.
  EXPECT_NE(saved.virtualSourceID, 0);  // the IDs the endpoints got
}

// The file is rewritten as compact JSON, which holds the same state in different bytes. If the
// model saved it again in its own layout, fileBytes would no longer equal compact.
TEST_F(Core, AnUnchangedStateIsNotWrittenBack) {
  start();
  tickAfter(1.1);
  model.reset();
  // The same state in another layout: a rewrite would show.
  const QByteArray compact = QJsonDocument::fromJson(fileBytes()).toJson(QJsonDocument::Compact);
  writeFile(compact);
  AppModel& m = start();
  // After loading, lastSavedState equals what the model would write, so the two save checks below
  // find nothing to do.
  EXPECT_EQ(m.makePersistedState(), *m.lastSavedState());
  tickAfter(1.1);
  tickAfter(1.1);
  EXPECT_EQ(fileBytes(), compact);
}

// Each case loads a state that the model has to repair in memory. The repaired state differs from
// the file, so the first save check writes it.
TEST_F(Core, AdjustedStatesAreWrittenAtTheFirstSaveCheck) {
  struct Case {
    const char* name;
    std::function<void(PersistedState&)> edit;
  };
  const Case cases[] = {
      {"no presets", [](PersistedState& s) { s.presets.clear(); s.currentPresetID.reset(); }},
      {"unknown current preset", [](PersistedState& s) { s.currentPresetID = QUuid::createUuid(); }},
  };
  for (const auto& c : cases) {
    PersistedState state = defaultPersistedState();
    // The extra preset is added before the edit. For "no presets" the clear removes it again, so
    // the model has to create "Default". For an unknown current preset, two presets remain and the
    // first one becomes current.
    state.presets.push_back(RoutePreset{QUuid::createUuid(), "Second", {}});
    c.edit(state);
    writeState(state);
    AppModel& m = start();
    // lastSavedState holds the file exactly as it was read, not the repaired state. That
    // difference is what triggers the write at the next check.
    EXPECT_EQ(*m.lastSavedState(), state) << c.name;
    ASSERT_FALSE(m.presets().empty()) << c.name;
    EXPECT_EQ(m.currentPresetID(), m.presets()[0].id) << c.name;
    if (state.presets.empty()) {
      EXPECT_EQ(m.presets()[0].name, "Default");
    }
    tickAfter(1.1);
    EXPECT_EQ(fileState().currentPresetID, m.presets()[0].id) << c.name;
    EXPECT_EQ(fileState().presets, m.presets()) << c.name;
    // Destroys the model so the next case starts a new one from its own freshly written file.
    model.reset();
  }
}

TEST_F(Core, LoadedValuesReachTheModel) {
  PersistedState state = defaultPersistedState();
  state.presets.push_back(RoutePreset{QUuid::createUuid(), "Live", {}});
  state.currentPresetID = state.presets[1].id;
  Route first;
  first.id = QUuid::createUuid();
  first.input = PortRef{1001, "Keyboard"};
  first.output = PortRef{2001, "Synth"};
  state.workingRoutes = {first};
  state.routingBypassed = true;
  state.pads = {};
  // The vector from the file becomes the model's set of disabled inputs.
  state.monitorDisabledInputs = {5, 9};
  writeState(state);
  AppModel& m = start();
  EXPECT_EQ(m.currentPresetID(), state.presets[1].id);
  EXPECT_EQ(m.routes(), state.workingRoutes);
  // With working routes loaded, the first route becomes the selection.
  EXPECT_EQ(m.selectedRouteID(), first.id);
  EXPECT_TRUE(m.routingBypassed());
  EXPECT_TRUE(m.pads().empty());  // as loaded, no check
  EXPECT_EQ(m.monitorDisabledInputs(), (UniqueIDSet{5, 9}));
}

// Broken JSON is renamed to state.json.unreadable- plus a timestamp. Its bytes are kept unchanged,
// exactly one warning is logged, the model starts on defaults, and a fresh file replaces the
// broken one at the next save check.
TEST_F(Core, AnUnreadableFileIsSetAsideAndReplaced) {
  writeFile("{ not json");
  WarningCatcher warnings;
  AppModel& m = start();
  EXPECT_EQ(m.presets().size(), 1u);
  const QStringList aside = QDir(stateFolder()).entryList({"state.json.unreadable-*"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  // Only the length is compared, because the timestamp depends on the clock. The suffix is 15
  // characters, for example 8 digits, a dash and 6 digits.
  EXPECT_EQ(aside[0].size(), QString("state.json.unreadable-yyyyMMdd-hhmmss").size());
  EXPECT_EQ(warnings.lines.size(), 1);
  QFile kept(QDir(stateFolder()).filePath(aside[0]));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
  tickAfter(1.1);
  EXPECT_EQ(fileState(), m.makePersistedState());
}

// Tried again every second, but each reason is logged once, and again only when the
// reason changes or after a save that worked.
TEST_F(Core, AFailedSaveIsRetriedAndLoggedOncePerReason) {
  AppModel& m = start();
  QDir().mkpath(stateFile());  // a folder stands where the file goes
  // The catcher is installed after start, so it counts only warnings from saving.
  WarningCatcher warnings;
  tickAfter(1.1);
  ASSERT_EQ(warnings.lines.size(), 1);
  EXPECT_TRUE(warnings.lines[0].startsWith("Korvane: couldn't save state: ")) << warnings.lines[0].toStdString();
  // A failed save leaves lastSavedState as it was. It still differs from the current state, so
  // every later check tries again.
  EXPECT_NE(*m.lastSavedState(), m.makePersistedState());
  // Three more failures for the same reason add no warning.
  for (int check = 0; check < 3; ++check) tickAfter(1.1);
  EXPECT_EQ(warnings.lines.size(), 1);

  // Another reason: a file where the folder should be.
  QDir(stateFolder()).removeRecursively();
  // A file now stands at the folder's path. The save fails for a different reason, and its
  // operating-system text contains "Not a directory", so a second warning is logged.
  ASSERT_TRUE(writeAtomically(stateFolder(), "x"));
  for (int check = 0; check < 3; ++check) tickAfter(1.1);
  ASSERT_EQ(warnings.lines.size(), 2);
  EXPECT_TRUE(warnings.lines[1].contains("Not a directory")) << warnings.lines[1].toStdString();

  // With the blocking file gone, the save succeeds. It logs nothing and brings lastSavedState up
  // to date.
  QFile::remove(stateFolder());
  tickAfter(1.1);
  EXPECT_EQ(fileState(), m.makePersistedState());
  EXPECT_EQ(warnings.lines.size(), 2);

  // The first reason again, after a save that worked.
  QFile::remove(stateFile());
  QDir().mkpath(stateFile());
  // Changing a persisted value is needed here. After the successful save the state equals
  // lastSavedState, so without a change no write would be attempted and no warning could appear.
  m.setRoutingBypassed(!m.routingBypassed());
  for (int check = 0; check < 2; ++check) tickAfter(1.1);
  ASSERT_EQ(warnings.lines.size(), 3);
  // The successful save cleared the remembered reason, so the first message is logged once more,
  // word for word.
  EXPECT_EQ(warnings.lines[2], warnings.lines[0]);
}

TEST_F(Core, DisabledInputsAreSavedAscendingAndOnlyOnce) {
  AppModel& m = start();
  // The set {7, -3, 12} is written as the ascending list -3, 7, 12.
  m.setMonitorDisabledInputs({7, -3, 12});
  m.saveState();
  EXPECT_EQ(fileState().monitorDisabledInputs, (std::vector<std::int32_t>{-3, 7, 12}));
  QFile::remove(stateFile());
  // The check is made against lastSavedState and not against the disk, so a deleted file is not
  // recreated while the snapshot is unchanged.
  m.saveState();  // same snapshot: nothing written
  EXPECT_FALSE(QFile::exists(stateFile()));
}

TEST_F(Core, LogCapacityFromTheUserDefault) {
  // A stored non-number or a negative value falls back to 10000, while 1000 is used as it is.
  // setLogCapacity below handles -5 differently, by clamping it to 1.
  const std::pair<QVariant, int> cases[] = {{QVariant("fifty"), 10000}, {QVariant(1000), 1000}, {QVariant(-5), 10000}};
  for (const auto& [stored, expected] : cases) {
    preferences->setValue(Preferences::logCapacityKey, stored);
    EXPECT_EQ(start().log().capacity(), expected);
    model.reset();
  }
}

// The system listing skips the app's own virtual endpoints. They are then appended last with kind
// app: "Korvane In" is the virtual destination, and "Korvane Out" is the virtual source.
TEST_F(Core, PortListsLeaveOutTheOwnEndpointsThenAddThemAsApp) {
  AppModel& m = start();
  const auto refs = m.engine().refs();
  std::vector<std::string> inputNames, outputNames;
  for (const auto& e : m.inputs()) inputNames.push_back(e.name);
  for (const auto& e : m.outputs()) outputNames.push_back(e.name);
  EXPECT_EQ(inputNames, (std::vector<std::string>{"Keyboard", "Bus A", "Bus B", "Korvane In"}));
  EXPECT_EQ(outputNames, (std::vector<std::string>{"Synth", "Bus A", "Bus B", "Korvane Out"}));
  EXPECT_EQ(m.inputs().back().kind, PortKind::app);
  EXPECT_EQ(m.inputs().back().ref, refs.virtualDestination);
  EXPECT_EQ(m.outputs().back().kind, PortKind::app);
  EXPECT_EQ(m.inputs()[1].kind, PortKind::iac);
  // Every system source but our own is connected; our destination receives by itself.
  EXPECT_TRUE(sim.isConnected(refs.input, keyboard));
  EXPECT_TRUE(sim.isConnected(refs.input, busA.source));
  EXPECT_FALSE(sim.isConnected(refs.input, refs.virtualSource));
  // Three connections: Keyboard, Bus A and Bus B. The app's own virtual source is left out, so its
  // output is not read back as input.
  EXPECT_EQ(sim.connections(refs.input).size(), 3u);
  // The lookup map from ref to input also holds the app's own input, giving four entries.
  EXPECT_EQ(m.refToInput().size(), 4u);
  EXPECT_EQ(m.portsVersion(), 1);
  // The default send destination is the first listed output that is not the app's own, here Synth.
  EXPECT_EQ(m.sendDestinationID(), sim.uniqueIDOf(synth));
}

TEST_F(Core, SendDestinationRule) {
  AppModel& m = start();
  const auto ownOut = m.outputs().back().uniqueID;
  // Unplugged: the first remaining output that isn't ours.
  sim.removeEndpoint(synth);
  // The notification only queues a task. processEvents runs it, and the tick afterwards does the
  // refresh, which moves the selection to the next output that is not the app's own.
  sim.notify(midi::NotificationID::objectRemoved, synth);
  QCoreApplication::processEvents();
  tickAfter(0.033);
  EXPECT_EQ(m.sendDestinationID(), sim.uniqueIDOf(busA.destination));
  // Plugging it back doesn't move the selection back.
  sim.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  sim.notify(midi::NotificationID::objectAdded);
  QCoreApplication::processEvents();
  tickAfter(0.033);
  EXPECT_EQ(m.sendDestinationID(), sim.uniqueIDOf(busA.destination));
  // Only our own virtual source left: it is the destination.
  for (auto ref : {busA.destination, busB.destination}) sim.removeEndpoint(ref);
  for (const auto& output : m.outputs())
    if (output.name == "Synth") sim.removeEndpoint(output.ref);
  // refreshPorts refreshes at once, without waiting for a tick. Only the app's own output is left,
  // so it becomes the send destination.
  m.refreshPorts();
  EXPECT_EQ(m.outputs().size(), 1u);
  EXPECT_EQ(m.sendDestinationID(), ownOut);
}

TEST_F(Core, NoOutputsThenADeviceArrives) {
  midi::SimulatedMIDIServices bare;
  bare.pinHostTime(5 * second);
  // Making output-port creation fail leaves the engine unusable. The model still starts and
  // reports the MIDI status code in its error text.
  bare.setCreateStatus(midi::SimulatedMIDIServices::CreateStep::outputPort, midi::status::invalidClient);
  AppModel m(bare, *preferences, stateFolder(), AppModel::Options{false, false, {}});
  EXPECT_EQ(m.engineError(), std::string("Couldn't create the output port (MIDI error -10830)."));
  EXPECT_TRUE(m.outputs().empty());
  EXPECT_FALSE(m.sendDestinationID());
  const auto device = bare.addDeviceDestination("Synth", "usb", 77);
  m.refreshPorts();
  // Port listing and the choice of send destination still work without an engine. The newly added
  // device with unique ID 77 is picked on refresh.
  EXPECT_EQ(m.sendDestinationID(), 77);
  EXPECT_EQ(bare.uniqueIDOf(device), 77);
}

TEST_F(Core, SetupChangesWithinOneTickGiveOneRefresh) {
  AppModel& m = start();
  EXPECT_EQ(m.portsVersion(), 1);
  sim.notify(midi::NotificationID::setupChanged);
  sim.notify(midi::NotificationID::propertyChanged);
  // Two relevant notifications within one tick set the refresh flag once. The flag is set only
  // when the queued task runs, and the next tick clears it while raising portsVersion from 1 to 2
  // exactly once.
  sim.notify(midi::NotificationID::subscriptionChanged);  // ignored
  EXPECT_FALSE(m.portsNeedRefresh());                     // only a queued task so far
  QCoreApplication::processEvents();
  EXPECT_TRUE(m.portsNeedRefresh());
  tickAfter(0.033);
  EXPECT_FALSE(m.portsNeedRefresh());
  EXPECT_EQ(m.portsVersion(), 2);
  // With the flag already cleared, a further tick does not refresh again.
  tickAfter(0.033);
  EXPECT_EQ(m.portsVersion(), 2);
}

TEST_F(Core, RenamingTheVirtualPorts) {
  AppModel& m = start();
  const auto refs = m.engine().refs();
  // Both names are trimmed of blanks and tabs. The preferences and the endpoints are renamed at
  // once, but the model's port lists change only at the next tick, through portsNeedRefresh.
  m.applyVirtualPortNames("  Studio Out\t", " Studio In ");
  EXPECT_EQ(preferences->virtualSourceName(), "Studio Out");
  EXPECT_EQ(preferences->virtualDestinationName(), "Studio In");
  EXPECT_EQ(sim.nameOf(refs.virtualSource), "Studio Out");
  EXPECT_TRUE(m.portsNeedRefresh());
  tickAfter(0.033);
  EXPECT_EQ(m.inputs().back().name, "Studio In");
  EXPECT_EQ(m.outputs().back().name, "Studio Out");
  for (const auto& [source, destination] : std::vector<std::pair<std::string, std::string>>{
           {"New Out", " \t "}, {"", "New In"}, {"\u00a0", "New In"}}) {
    m.applyVirtualPortNames(source, destination);
    EXPECT_EQ(preferences->virtualSourceName(), "Studio Out");
    EXPECT_EQ(preferences->virtualDestinationName(), "Studio In");
  }
  // A trailing newline is trimmed like any other whitespace.
  m.applyVirtualPortNames("Line\n", "In");  // no part of a port name
  EXPECT_EQ(preferences->virtualSourceName(), "Line");
}

// The names the ports get, and Korvane lists, are what the sequencer keeps of them.
TEST_F(Core, PortNamesFromTheSettingsFileAndFromRenamingAreWhatTheSequencerKeeps) {
  // 40 copies of U+00E9 take 2 bytes each in UTF-8. Within the 63-byte limit only 31 whole
  // characters fit, which is 62 bytes, because a 32nd would need bytes 63 and 64.
  const QString letters = QString(40, QChar(0xE9));  // 80 bytes of UTF-8
  const std::string kept = QString(31, QChar(0xE9)).toStdString();
  preferences->setValue(Preferences::virtualSourceNameKey, letters);
  AppModel& m = start();
  const auto refs = m.engine().refs();
  EXPECT_EQ(sim.nameOf(refs.virtualSource), kept);
  EXPECT_EQ(m.outputs().back().name, kept);

  // Cut after 63 bytes, the name would end in a blank.
  m.applyVirtualPortNames(" " + std::string(62, 'x') + " yz", letters.toStdString());
  EXPECT_EQ(preferences->virtualSourceName(), std::string(62, 'x'));
  // The preference stores the shortened destination name, so it matches what the endpoint holds.
  EXPECT_EQ(preferences->value(Preferences::virtualDestinationNameKey).toString().toStdString(), kept);
  EXPECT_EQ(sim.nameOf(refs.virtualSource), std::string(62, 'x'));
  EXPECT_EQ(sim.nameOf(refs.virtualDestination), kept);
  tickAfter(0.033);
  EXPECT_EQ(m.inputs().back().name, kept);
}

TEST_F(Core, TheLogSizeIsKeptWithin1To100000) {
  // A stored value above the range is clamped to 100000. A stored negative value, by contrast,
  // falls back to 10000.
  preferences->setValue(Preferences::logCapacityKey, 2147483647);
  AppModel& m = start();
  EXPECT_EQ(m.log().capacity(), 100000);
  for (const auto& [requested, capacity] : std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {250000, 100000}, {50000, 50000}}) {
    // Requests are clamped into 1 to 100000, and the clamped value, not the request, is written
    // back to the preferences.
    m.setLogCapacity(requested);
    EXPECT_EQ(m.log().capacity(), capacity) << requested;
    EXPECT_EQ(preferences->value(Preferences::logCapacityKey).toInt(), capacity) << requested;
  }
}

TEST_F(Core, StoredUniqueIDsAreRestored) {
  PersistedState state = defaultPersistedState();
  state.currentPresetID = state.presets[0].id;
  state.virtualSourceID = 424242;
  state.virtualDestinationID = 434343;
  writeState(state);
  AppModel& m = start();
  const auto refs = m.engine().refs();
  // The stored unique IDs are requested when the endpoints are created, and the simulation grants
  // them.
  EXPECT_EQ(sim.uniqueIDOf(refs.virtualSource), 424242);
  EXPECT_EQ(sim.uniqueIDOf(refs.virtualDestination), 434343);
  EXPECT_EQ(m.virtualSourceID(), 424242);
  // The loaded state already holds these IDs, so there is nothing to save.
  EXPECT_EQ(m.makePersistedState(), state);  // nothing to write
}

TEST_F(Core, ARefusedStoredIDIsReplacedByTheAssignedOne) {
  PersistedState state = defaultPersistedState();
  state.virtualSourceID = 1001;  // the keyboard has it
  state.virtualDestinationID = 434343;
  writeState(state);
  AppModel& m = start();
  const auto refs = m.engine().refs();
  // The simulation refuses the duplicate ID. The endpoint keeps the ID it was assigned, and the
  // model records that one.
  EXPECT_NE(m.virtualSourceID(), 1001);
  EXPECT_EQ(m.virtualSourceID(), sim.uniqueIDOf(refs.virtualSource));
  EXPECT_EQ(m.virtualDestinationID(), 434343);
  tickAfter(1.1);
  // The first save check replaces the refused ID in the file with the assigned one.
  EXPECT_EQ(fileState().virtualSourceID, m.virtualSourceID());
}

TEST_F(Core, ASecondInstanceNeitherStartsAnEngineNorSaves) {
  AppModel& first = start();
  // A second model using the same state folder sees that the first is running. It creates no
  // engine, leaving client 0.
  AppModel second(sim, *preferences, stateFolder(), AppModel::Options{false, false, {}});
  EXPECT_FALSE(first.anotherInstanceRunning());
  EXPECT_TRUE(second.anotherInstanceRunning());
  EXPECT_EQ(second.engine().refs().client, 0u);
  second.setRoutingBypassed(true);
  // The second instance never writes, so its bypass change cannot overwrite the first instance's
  // state.
  second.saveState();
  EXPECT_FALSE(QFile::exists(stateFile()));
  first.saveState();
  EXPECT_FALSE(fileState().routingBypassed);
}

TEST_F(Core, ObservedPropertiesNotifyOnlyOnChangeButTheFourAlways) {
  AppModel& m = start();
  int velocityChanges = 0, sentLogChanges = 0, logChanges = 0;
  QObject::connect(&m, &AppModel::velocityChanged, [&] { ++velocityChanges; });
  QObject::connect(&m, &AppModel::sentLogChanged, [&] { ++sentLogChanges; });
  QObject::connect(&m, &AppModel::logChanged, [&] { ++logChanges; });
  // Velocity starts at 100, so only the move to 90 emits velocityChanged. sentLog and log notify
  // on every set, even when the value is equal.
  m.setVelocity(100);
  m.setVelocity(90);
  m.setVelocity(90);
  m.setSentLog({});
  m.setSentLog({});
  m.setLog(m.log());
  EXPECT_EQ(velocityChanges, 1);
  EXPECT_EQ(sentLogChanges, 2);
  EXPECT_EQ(logChanges, 1);
  EXPECT_EQ(m.property("velocity").toInt(), 90);
}

TEST_F(Core, ModelTimeAndMiddleC) {
  AppModel& m = start();
  // Host times before start clamp to 0. The model counts seconds from startTime, with host time in
  // nanoseconds, so 1,500,000,000 gives 1.5.
  EXPECT_EQ(m.modelTime(m.startTime() - 5), 0.0);
  EXPECT_DOUBLE_EQ(m.modelTime(m.startTime() + 1'500'000'000), 1.5);
  sim.advanceHostTime(250'000'000);
  // now() is taken from the simulation's host time, so advancing it by 250,000,000 reads as 0.25.
  EXPECT_DOUBLE_EQ(m.now(), 0.25);
  EXPECT_TRUE(m.middleCIsC4());
  // The preference is read on each call, so changing it takes effect without restarting the model.
  preferences->setValue(Preferences::middleCKey, "C3");
  EXPECT_FALSE(m.middleCIsC4());
}

TEST_F(Core, TheTerminationObserverSaves) {
  model = std::make_unique<AppModel>(sim, *preferences, stateFolder(), AppModel::Options{false, true, {}});
  model->setRoutingBypassed(true);
  // Invoking aboutToQuit with a direct connection runs the save handler before the check below.
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  EXPECT_TRUE(fileState().routingBypassed);
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

TEST_F(ModelFixture, EveryPersistedChangeReachesTheNextSave) {
  AppModel& m = start();
  // A first save brings lastSavedState up to date, so each later write proves that the change in
  // between was noticed.
  m.saveState();
  m.setRoutingBypassed(true);
  m.saveState();
  EXPECT_TRUE(fileState().routingBypassed);
  m.setRoutingBypassed(false);
  m.saveState();
  EXPECT_FALSE(fileState().routingBypassed);
  m.setPads({});
  m.saveState();
  EXPECT_TRUE(fileState().pads.empty());
  m.addRoute(inPort("Keyboard"), outPort("Synth"));
  m.setRouteEnabled(m.routes()[0].id, false);  // an in-place edit
  m.saveState();
  EXPECT_EQ(fileState().workingRoutes, m.routes());
}

}  // namespace
}  // namespace korvane::testing
