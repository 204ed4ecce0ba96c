#pragma once
// A model on the simulated MIDI service (a keyboard input and a synth output), with
// preferences in a temporary folder and no tick timer; traffic goes through the real
// engine and the model's own tick.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

#include "model/AppModel.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "tests/monitor/TrafficDriver.h"

namespace korvane::menubar::testing {

using korvane::monitor::testing::TrafficDriver;

struct MenuBarFixture : ::testing::Test {
  QTemporaryDir folder;
  midi::SimulatedMIDIServices services;
  midi::ObjectRef keyboard = services.addDeviceSource("Keyboard", "com.example.usbmidi", 1001);
  midi::ObjectRef synth = services.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  Preferences preferences{folder.filePath(QStringLiteral("prefs.ini"))};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<TrafficDriver> traffic;

  MenuBarFixture() {
    model = std::make_unique<AppModel>(services, preferences, folder.filePath(QStringLiteral("state")),
                                       AppModel::Options{false, false, {}});
    traffic = std::make_unique<TrafficDriver>(*model, services);
  }

  // Messages from the keyboard, drained and logged by one tick; then the views' updates run.
  void play(const std::vector<std::vector<std::uint32_t>>& messages) {
    traffic->deliver(keyboard, messages);
    traffic->tick();
    QCoreApplication::processEvents();
  }
  static std::uint32_t noteOn(int note, int velocity = 100) { return TrafficDriver::voice(0x90, note, velocity); }
  static std::uint32_t control(int number, int value) { return TrafficDriver::voice(0xB0, number, value); }
  static std::uint32_t clock() { return TrafficDriver::system(0xF8); }
};

}  // namespace korvane::menubar::testing
