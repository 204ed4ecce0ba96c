#pragma once
// Drives real traffic through the simulated MIDI service into the model, for the
// Monitor tests, benchmark and screenshots: messages are delivered to a simulated
// input, the engine captures them, and the model's own tick drains, decodes,
// routes and logs them.

#include <QUuid>

#include <cstdint>
#include <functional>
#include <vector>

#include "model/AppModel.h"
#include "platform/midi/SimulatedMIDIServices.h"

namespace korvane::monitor::testing {

class TrafficDriver {
 public:
  TrafficDriver(AppModel& model, midi::SimulatedMIDIServices& services) : model_(model), services_(services) {}

  // Delivers one list of messages (one UMP word each, or two for SysEx) from a source.
  void deliver(midi::ObjectRef source, const std::vector<std::vector<std::uint32_t>>& messages) {
    storage_.assign(messages.size() * 8 + 16, 0);
    midi::EventListBuilder builder(storage_);
    midi::HostTime time = services_.hostTime();
    for (const auto& words : messages) {
      if (!builder.add(time++, words)) break;
    }
    services_.deliver(source, builder.list());
  }

  // The model's tick; returns the number of entries the log grew by (before evictions).
  std::size_t tick() {
    std::size_t appended = 0;
    const auto counted = QObject::connect(&model_, &AppModel::entriesAppended,
                                          [&appended](int count) { appended += static_cast<std::size_t>(count); });
    model_.tick();
    QObject::disconnect(counted);
    return appended;
  }

  // A route between two endpoints of the simulated service, as the routing screen makes it.
  Route route(midi::ObjectRef input, midi::ObjectRef output, const std::function<void(Route&)>& edit = {}) const {
    Route made;
    made.id = QUuid::createUuid();
    made.input = {services_.uniqueIDOf(input), services_.nameOf(input)};
    made.output = {services_.uniqueIDOf(output), services_.nameOf(output)};
    if (edit) edit(made);
    return made;
  }

  // A channel-voice word: status, data 1, data 2.
  static std::uint32_t voice(int status, int data1, int data2) {
    return 0x20000000u | (static_cast<std::uint32_t>(status) << 16) | (static_cast<std::uint32_t>(data1) << 8) |
           static_cast<std::uint32_t>(data2);
  }
  static std::uint32_t system(int status) { return 0x10000000u | (static_cast<std::uint32_t>(status) << 16); }

 private:
  AppModel& model_;
  midi::SimulatedMIDIServices& services_;
  std::vector<std::uint32_t> storage_;
};

}  // namespace korvane::monitor::testing
