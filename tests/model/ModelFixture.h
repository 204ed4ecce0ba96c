/*
 * Gives each model test a fresh simulated system plus helpers that drive it. The constructor pins
 * the host clock and adds the endpoints. start() then builds the AppModel over the simulator, the
 * preferences and the state folder, and tickAfter moves the clock before each tick. The state
 * helpers write or read the state file directly, so a test can prepare a file before start() and
 * inspect it after ticks. The lookups find endpoints and matrix ports by name and record a test
 * failure, without stopping the test, when a name is missing.
 */
#pragma once
// One fixture for the model tests: a simulated MIDI system with a USB
// keyboard, a USB synth, two loopback buses, a temporary state folder and a
// temporary settings file. The model is started on demand (after a test has
// written a state file or changed the system) and never ticks on its own.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/AppModel.h"
#include "model/StateStore.h"
#include "platform/midi/SimulatedMIDIServices.h"

namespace korvane::testing {

// The helpers treat host time as nanoseconds, so tickAfter(0.5) advances it by 500'000'000.
inline constexpr midi::HostTime second = 1'000'000'000;

// A single-packet event list.
class Words {
 public:
  // Lays out the list as the time stamp split into its low and high 32-bit halves, then the word
  // count, then the words. The resulting EventList names exactly one packet of the MIDI 1.0
  // protocol.
  Words(midi::HostTime time, std::vector<std::uint32_t> words) : words_(std::move(words)) {
    storage_ = {static_cast<std::uint32_t>(time), static_cast<std::uint32_t>(time >> 32),
                static_cast<std::uint32_t>(words_.size())};
    storage_.insert(storage_.end(), words_.begin(), words_.end());
  }
  // Implicit, so a Words value can be passed wherever an EventList is expected.
  operator midi::EventList() const { return {midi::Protocol::midi1, storage_, 1}; }  // NOLINT

 private:
  std::vector<std::uint32_t> words_;
  std::vector<std::uint32_t> storage_;
};

// Packs a universal MIDI packet word of message type 2 with group 0: the note-on status for the
// one-based channel, then note, then velocity. For example, note 60, velocity 100 on channel 1
// gives 0x20903C64.
constexpr std::uint32_t noteOnWord(int note, int velocity, int channel = 1) {
  return 0x20000000u | (0x90u + static_cast<std::uint32_t>(channel - 1)) << 16 | static_cast<std::uint32_t>(note) << 8 |
         static_cast<std::uint32_t>(velocity);
}

struct ModelFixture : ::testing::Test {
  QTemporaryDir dir;
  midi::SimulatedMIDIServices sim;
  std::unique_ptr<Preferences> preferences;
  midi::ObjectRef keyboard = 0;  // USB source
  midi::ObjectRef synth = 0;     // USB destination
  midi::SimulatedMIDIServices::LoopbackBus busA;
  midi::SimulatedMIDIServices::LoopbackBus busB;
  std::unique_ptr<AppModel> model;

  ModelFixture() {
    // Pinned, so host time moves only when a test advances it.
    sim.pinHostTime(100 * second);
    preferences =
        std::make_unique<Preferences>(dir.filePath("prefs.ini"));
    keyboard = sim.addDeviceSource("Keyboard", "com.example.usbmidi", 1001);
    synth = sim.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
    busA = sim.addLoopbackBus("Bus A");
    busB = sim.addLoopbackBus("Bus B");
  }
  ~ModelFixture() override { model.reset(); }  // the engine goes before the service

  QString stateFolder() const { return dir.filePath("state"); }
  QString stateFile() const { return StateStore::fileURL(stateFolder()); }

  AppModel& start() {
    // Must be called before tickAfter or any lookup, since those dereference the model.
    model = std::make_unique<AppModel>(sim, *preferences, stateFolder(), AppModel::Options{false, false, {}});
    return *model;
  }

  void writeState(const PersistedState& state) { StateStore::save(state, stateFolder()); }
  void writeFile(const QByteArray& bytes) {
    // Creates the state folder first, because a test may write a raw file before any model has
    // run.
    QDir().mkpath(stateFolder());
    QFile file(stateFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  QByteArray fileBytes() const {
    QFile file(stateFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Decodes whatever bytes are on disk, or an empty array when the file can't be opened.
  PersistedState fileState() const { return StateStore::decodeState(fileBytes()); }

  // Advances the host clock and runs one tick.
  void tickAfter(double seconds) {
    // Fractions below a nanosecond are truncated by the cast.
    sim.advanceHostTime(static_cast<midi::HostTime>(seconds * 1e9));
    model->tick();
  }

  const EndpointInfo& input(const std::string& name) const { return find(model->inputs(), name); }
  const EndpointInfo& output(const std::string& name) const { return find(model->outputs(), name); }
  static const EndpointInfo& find(const EndpointList& list, const std::string& name) {
    for (const auto& endpoint : list)
      if (endpoint.name == name) return endpoint;
    ADD_FAILURE() << "no endpoint " << name;
    // A static empty endpoint gives a failed lookup a reference that stays valid after the
    // function returns.
    static const EndpointInfo none;
    return none;
  }
  MatrixPort inPort(const std::string& name) const { return port(model->matrixInputs(), name); }
  MatrixPort outPort(const std::string& name) const { return port(model->matrixOutputs(), name); }
  static MatrixPort port(const std::vector<MatrixPort>& ports, const std::string& name) {
    for (const auto& matrixPort : ports)
      if (matrixPort.ref.name == name) return matrixPort;
    ADD_FAILURE() << "no matrix port " << name;
    return {};
  }

  // The route is enabled unless told otherwise, gets a new id each call, and refers to each
  // endpoint by unique id and name.
  static Route route(const EndpointInfo& from, const EndpointInfo& to, bool enabled = true) {
    Route made;
    made.id = QUuid::createUuid();
    made.input = PortRef{from.uniqueID, from.name};
    made.output = PortRef{to.uniqueID, to.name};
    made.isEnabled = enabled;
    return made;
  }
};

}  // namespace korvane::testing
