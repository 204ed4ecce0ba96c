#pragma once
// A model on the simulated MIDI service, with preferences in a temporary folder
// and no tick timer, plus helpers that make log entries and append them the
// way the tick does (the log changes, then logChanged is emitted).

#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "engine/LogEntry.h"
#include "model/AppModel.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"

namespace korvane::monitor::testing {

struct ModelFixture {
  QTemporaryDir folder;
  midi::SimulatedMIDIServices services;
  Preferences preferences{folder.filePath(QStringLiteral("prefs.ini"))};
  std::unique_ptr<AppModel> model;
  std::int64_t nextID = 0;

  ModelFixture() {
    model = std::make_unique<AppModel>(services, preferences, folder.filePath(QStringLiteral("state")),
                                       AppModel::Options{false, false, {}});
  }

  LogEntry make(MessageKind kind, std::optional<int> channel, int data1, int data2, MIDIBytes bytes,
                std::string source = "Keystation 49") {
    LogEntry entry;
    entry.id = nextID++;
    entry.time = static_cast<double>(entry.id) * 0.01;
    entry.sourceID = 100;
    entry.sourceName = SharedText(std::move(source));
    entry.kind = kind;
    entry.channel = channel;
    entry.data1 = data1;
    entry.data2 = data2;
    entry.bytes = std::move(bytes);
    return entry;
  }
  LogEntry note(int note = 60, int velocity = 100, int channel = 1) {
    return make(MessageKind::noteOn, channel, note, velocity,
                {static_cast<std::uint8_t>(0x90 + channel - 1), static_cast<std::uint8_t>(note),
                 static_cast<std::uint8_t>(velocity)});
  }
  LogEntry clock() { return make(MessageKind::clock, std::nullopt, 0, 0, {0xF8}); }
  LogEntry control(int number, int value) {
    return make(MessageKind::controlChange, 1, number, value,
                {0xB0, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value)});
  }

  void append(std::vector<LogEntry> entries) {
    auto log = model->log();
    log.append(std::move(entries));
    model->setLog(log);
  }
};

}  // namespace korvane::monitor::testing
