/*
 * Builds test inputs for the engine. TestList packs packets into the flat word layout an EventList
 * reads, and cv and sys form single-word MIDI 1.0 messages. StartedEngine owns a simulated MIDI
 * service with an engine already started on it, and table maps one source to its routes.
 */
#pragma once
// Helpers for the engine tests: event lists built packet by packet, and an
// engine started on the simulated MIDI service.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <variant>
#include <vector>

#include "engine/MIDIEngine.h"
#include "platform/midi/SimulatedMIDIServices.h"

namespace korvane::testing {

// An event list stored in its own words.
class TestList {
 public:
  TestList& packet(midi::HostTime time, std::initializer_list<std::uint32_t> words) {
    return packet(time, std::vector<std::uint32_t>(words));
  }
  // Each packet appends the time's low 32 bits, its high 32 bits, the word count, then the words.
  // For example, time 5 with one word appends 5, 0, 1 and the word. packets_ counts the packets so
  // list() can say how many follow.
  TestList& packet(midi::HostTime time, const std::vector<std::uint32_t>& words) {
    storage_.push_back(static_cast<std::uint32_t>(time));
    storage_.push_back(static_cast<std::uint32_t>(time >> 32));
    storage_.push_back(static_cast<std::uint32_t>(words.size()));
    storage_.insert(storage_.end(), words.begin(), words.end());
    ++packets_;
    return *this;
  }
  midi::EventList list() const { return {midi::Protocol::midi1, storage_, packets_}; }
  operator midi::EventList() const { return list(); }  // NOLINT

 private:
  std::vector<std::uint32_t> storage_;
  std::uint32_t packets_ = 0;
};

// A MIDI 1.0 channel-voice word on group 0.
constexpr std::uint32_t cv(std::uint32_t status, std::uint32_t data1, std::uint32_t data2, std::uint32_t group = 0) {
  // Puts message type 2 in the top nibble, followed by the group, the status and the two data
  // bytes, so cv(0x90, 60, 100) is 0x20903C64. No argument is masked, so a value above its field's
  // width runs into the bits above it.
  return 0x20000000u | group << 24 | status << 16 | data1 << 8 | data2;
}
constexpr std::uint32_t sys(std::uint32_t status, std::uint32_t data1 = 0, std::uint32_t data2 = 0) {
  return 0x10000000u | status << 16 | data1 << 8 | data2;
}

struct StartedEngine {
  midi::SimulatedMIDIServices services;
  std::unique_ptr<MIDIEngine> engine;
  EngineStartIDs ids;

  explicit StartedEngine(EngineStartConfig config = {"Korvane Out", "Korvane In", 0, 0, {}}) {
    engine = std::make_unique<MIDIEngine>(services);
    auto result = engine->start(config);
    // On a failed start, ids keeps its default value and the error is not kept anywhere.
    if (auto* started = std::get_if<EngineStartIDs>(&result)) ids = *started;
  }
  ~StartedEngine() { engine.reset(); }  // before the services go
  MIDIEngine& operator*() { return *engine; }
  MIDIEngine* operator->() { return engine.get(); }
};

inline std::shared_ptr<const RouteTable> table(midi::ObjectRef source, std::vector<CompiledRoute> routes) {
  auto result = std::make_shared<RouteTable>();
  result->bySource[source] = std::move(routes);
  return result;
}

}  // namespace korvane::testing
