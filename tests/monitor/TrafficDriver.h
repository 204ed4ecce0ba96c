#pragma once
// Drives real traffic through the simulated MIDI service into the model's log,
// for the Monitor benchmark and screenshots: messages are delivered to a
// simulated input, the engine captures them, and `tick` drains, decodes and
// appends them the way the model's ingest does, emitting the log's signals.
// (A stand-in for AppModel's own ingest, which the monitor must not depend on
// in these programs until it lands; it adds route hits only as given.)

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/MessageDecoder.h"
#include "model/AppModel.h"
#include "platform/midi/SimulatedMIDIServices.h"

namespace korvane {

// The model's friend for tests: direct access to the log, as the ingest has.
class AppModelTestAccess {
 public:
  static MonitorLog& log(AppModel& model) { return model.log_; }
};

}  // namespace korvane

namespace korvane::monitor::testing {

class TrafficDriver {
 public:
  using HitMaker = std::function<std::vector<RouteHit>(const LogEntry&)>;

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

  // One tick's drain, decode and append; returns the number of entries appended.
  std::size_t tick(const HitMaker& hits = {}) {
    const DrainResult drained = model_.engine().drain();
    std::vector<LogEntry> batch;
    batch.reserve(drained.events.size());
    const auto& inputs = model_.refToInput();
    for (const auto& event : drained.events) {
      const auto input = inputs.find(event.source);
      if (input == inputs.end()) continue;
      auto named = names_.find(input->second.uniqueID);
      if (named == names_.end()) named = names_.emplace(input->second.uniqueID, SharedText(input->second.name)).first;
      auto entry = decoder_.decode(event, nextID_++, model_.modelTime(event.hostTime), input->second.uniqueID,
                                   named->second);
      if (!entry) continue;
      if (hits) entry->routedTo = hits(*entry);
      batch.push_back(std::move(*entry));
    }
    if (batch.empty()) return 0;
    const auto change = AppModelTestAccess::log(model_).append(std::move(batch));
    if (change.evicted > 0) emit model_.entriesEvicted(static_cast<int>(change.evicted));
    if (change.appended > 0) emit model_.entriesAppended(static_cast<int>(change.appended));
    emit model_.logChanged();
    return change.appended;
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
  MessageDecoder decoder_;
  std::int64_t nextID_ = 0;
  std::vector<std::uint32_t> storage_;
  std::map<std::int32_t, SharedText> names_;
};

}  // namespace korvane::monitor::testing
