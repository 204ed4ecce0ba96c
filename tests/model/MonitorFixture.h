#pragma once
// A headless model on the simulated MIDI service, for the monitor, tick and
// send tests: a USB keyboard in, a USB synth out, a second USB output, a
// loopback bus that echoes, and a pinned host clock. Tests call
// tick() themselves; nothing waits on a timer unless a test spins events.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/AppModel.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "tests/support/EventLoop.h"

namespace korvane::monitortest {

using korvane::testing::spinPastTimersOf;
using korvane::testing::spinUntil;

inline void ensureCoreApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "model_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

constexpr std::uint32_t cv(std::uint32_t status, std::uint32_t data1, std::uint32_t data2, std::uint32_t group = 0) {
  return 0x20000000u | group << 24 | status << 16 | data1 << 8 | data2;
}
constexpr std::uint32_t sys(std::uint32_t status, std::uint32_t data1 = 0, std::uint32_t data2 = 0) {
  return 0x10000000u | status << 16 | data1 << 8 | data2;
}

// Counts the model's log signals.
struct LogSignalCounter {
  int changed = 0;
  int appended = 0;
  int appendedRows = 0;
  int evicted = 0;
  int evictedRows = 0;
  int cleared = 0;
  int deliveries = 0;
  std::vector<QMetaObject::Connection> connections;

  explicit LogSignalCounter(AppModel& model) {
    connections.push_back(QObject::connect(&model, &AppModel::logChanged, [this] { ++changed; }));
    connections.push_back(QObject::connect(&model, &AppModel::entriesAppended, [this](int n) {
      ++appended;
      appendedRows += n;
    }));
    connections.push_back(QObject::connect(&model, &AppModel::entriesEvicted, [this](int n) {
      ++evicted;
      evictedRows += n;
    }));
    connections.push_back(QObject::connect(&model, &AppModel::logCleared, [this] { ++cleared; }));
    connections.push_back(QObject::connect(&model, &AppModel::hitDeliveryChanged, [this](qint64, int) { ++deliveries; }));
  }
  ~LogSignalCounter() {
    for (auto& c : connections) QObject::disconnect(c);
  }
};

class MonitorFixture : public ::testing::Test {
 protected:
  static constexpr midi::HostTime startHost = 5'000'000'000;

  void SetUp() override {
    ensureCoreApplication();
    ASSERT_TRUE(dir.isValid());
    services.pinHostTime(startHost);
    keys = services.addDeviceSource("Keys", "com.example.usbmidi");
    synth = services.addDeviceDestination("Synth", "com.example.usbmidi");
    other = services.addDeviceDestination("Other Synth", "com.example.usbmidi");
    bus = services.addLoopbackBus("Midi Through Port-0");
    preferences = std::make_unique<Preferences>(dir.filePath("prefs.ini"));
    makeModel();
  }

  virtual void makeModel() {
    model = std::make_unique<AppModel>(services, *preferences, dir.filePath("state"), AppModel::Options{false, false, {}});
  }

  void TearDown() override { model.reset(); }

  std::int32_t uid(midi::ObjectRef ref) { return services.uniqueIDOf(ref); }
  PortRef port(midi::ObjectRef ref) { return {uid(ref), services.nameOf(ref)}; }

  Route route(midi::ObjectRef input, midi::ObjectRef output, std::function<void(Route&)> edit = {}) {
    Route r;
    r.id = QUuid::createUuid();
    r.input = port(input);
    r.output = port(output);
    if (edit) edit(r);
    return r;
  }

  // Sets the working routes and ticks once so the engine has them.
  void install(std::vector<Route> routes) {
    model->setRoutes(routes);
    model->tick();
  }

  // Words from a source, delivered now (time stamp 0: the engine's current host time).
  void play(midi::ObjectRef source, const std::vector<std::uint32_t>& words) {
    std::vector<std::uint32_t> storage = {0, 0, static_cast<std::uint32_t>(words.size())};
    storage.insert(storage.end(), words.begin(), words.end());
    services.deliver(source, midi::EventList(midi::Protocol::midi1, storage, 1));
  }

  void advance(double seconds) { services.advanceHostTime(static_cast<midi::HostTime>(seconds * 1e9)); }
  void tickAfter(double seconds) {
    advance(seconds);
    model->tick();
  }

  const LogEntry& newest() { return model->log().back(); }

  QTemporaryDir dir;
  midi::SimulatedMIDIServices services;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<AppModel> model;
  midi::ObjectRef keys = 0;
  midi::ObjectRef synth = 0;
  midi::ObjectRef other = 0;
  midi::SimulatedMIDIServices::LoopbackBus bus;
};

}  // namespace korvane::monitortest
