#pragma once
// The plain records of the application model:
// routes, presets, pads, the persisted state, the Send screen's held notes
// and sent log, the note lengths, the main window's mode and the records of
// the loopback-bus echo bookkeeping. Values only; no model logic.

#include <QUuid>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Endpoints.h"
#include "engine/MIDIEngine.h"
#include "engine/MessageModel.h"

namespace korvane {

// ---- persisted records -------------------------------------------------

struct Route {
  QUuid id;
  PortRef input;
  PortRef output;
  bool isEnabled = true;
  std::optional<int> channelIn;   // 1 to 16 (as stored; clamped when compiled); absent = all
  std::optional<int> channelOut;  // 1 to 16 (as stored); absent = keep the channel
  MessageTypeSet types = MessageTypeSet::defaultRoute();
  int transpose = 0;        // semitones, as stored
  int velocityScale = 100;  // percent, as stored

  friend bool operator==(const Route&, const Route&) = default;
};

struct RoutePreset {
  QUuid id;
  std::string name;
  std::vector<Route> routes;

  friend bool operator==(const RoutePreset&, const RoutePreset&) = default;
};

struct Pad {
  QUuid id;
  std::string name;
  std::vector<int> notes;

  friend bool operator==(const Pad&, const Pad&) = default;
};

struct PersistedState {
  std::vector<RoutePreset> presets;
  std::optional<QUuid> currentPresetID;
  std::vector<Route> workingRoutes;
  bool routingBypassed = false;
  std::vector<Pad> pads;
  std::vector<std::int32_t> monitorDisabledInputs;  // ascending
  std::int32_t virtualSourceID = 0;
  std::int32_t virtualDestinationID = 0;

  friend bool operator==(const PersistedState&, const PersistedState&) = default;
};

// The eight built-in pads; their IDs are made once per process.
const std::vector<Pad>& defaultPads();

// One preset "Default" with a new ID, no current preset, the default pads.
PersistedState defaultPersistedState();

// ---- routing matrix and route status ---------------------------------

struct MatrixPort {
  PortRef ref;
  std::optional<EndpointInfo> info;  // absent while the port is offline

  std::int32_t id() const { return ref.uniqueID; }
  // "Offline" while the port is offline, else kindDisplayText of its kind.
  std::string kindLabel() const;

  friend bool operator==(const MatrixPort&, const MatrixPort&) = default;
};

enum class RouteStatus { active, disabled, bypassed, waiting, loop };

// The transient graph of loopback buses that enabled routes feed into each other.
struct BusGraph {
  std::map<midi::ObjectRef, std::set<midi::ObjectRef>> feeds;  // bus entity -> buses it feeds
  std::set<QUuid> looping;                                     // IDs of routes found looping
};

// ---- model records -------------------------------------------------

enum class AppMode { monitor, send, routing };
inline constexpr std::array<AppMode, 3> allAppModes = {AppMode::monitor, AppMode::send, AppMode::routing};
std::string_view rawValue(AppMode mode);
std::optional<AppMode> appModeFromRaw(std::string_view text);

enum class NoteLength : int { hold = 0, ms100 = 100, ms250 = 250, ms500 = 500, second = 1000 };
inline constexpr std::array<NoteLength, 5> allNoteLengths = {NoteLength::hold, NoteLength::ms100, NoteLength::ms250,
                                                             NoteLength::ms500, NoteLength::second};
std::optional<NoteLength> noteLengthFromRaw(int milliseconds);
inline int rawValue(NoteLength length) { return static_cast<int>(length); }
std::string_view label(NoteLength length);  // "While held", "100 ms", ..., "1 second"

struct HeldNote {
  int note = 0;     // 0 to 127
  int channel = 1;  // 1 to 16
  OutputTarget target;
  std::int64_t token = 0;
  int velocity = 0;  // 1 to 127, as sent

  friend bool operator==(const HeldNote&, const HeldNote&) = default;
};

struct SentEntry {
  std::int64_t id = 0;
  double time = 0;  // seconds since start
  MessageKind kind = MessageKind::noteOn;
  std::string detail;
  std::vector<std::uint8_t> bytes;
  std::string destination;

  friend bool operator==(const SentEntry&, const SentEntry&) = default;
};

struct BusMessage {
  midi::ObjectRef bus = 0;  // source endpoint reference
  std::uint32_t word = 0;   // first word, group nibble cleared
  double time = 0;          // model time when seen

  friend bool operator==(const BusMessage&, const BusMessage&) = default;
};

struct PendingEcho {
  std::int64_t entryID = 0;
  int hitIndex = 0;
  midi::ObjectRef bus = 0;
  std::uint32_t word = 0;
  double deadline = 0;

  friend bool operator==(const PendingEcho&, const PendingEcho&) = default;
};

// One route that forwards now.
struct LiveRoute {
  Route route;
  EndpointInfo output;
  CompiledRoute compiled;
  std::optional<EndpointInfo> busInput;
};

}  // namespace korvane
