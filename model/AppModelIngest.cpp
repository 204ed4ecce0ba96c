// Monitor ingest, route hits and loopback-bus echo tracking.
//
// Built for a full inbox (50,000 events a tick): the live and offline routes,
// their summaries and output names (shared texts) and the per-input route
// matches are worked out once per ingest; activity stamps, incoming notes and
// the latest entries are kept in small local tables and written back once.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/MessageDecoder.h"
#include "model/AppModel.h"
#include "model/RouteSummaries.h"

namespace korvane {

namespace {

constexpr std::size_t noSlot = std::numeric_limits<std::size_t>::max();

// The engine's velocity rule: single precision, halves away from
// zero, clamped to 1…127, a non-number gives 1.
std::uint32_t scaledVelocity(std::uint32_t velocity, float scale) {
  const float rounded = std::round(static_cast<float>(velocity) * scale);
  if (!(rounded >= 1.0f)) return 1;
  if (rounded >= 127.0f) return 127;
  return static_cast<std::uint32_t>(rounded);
}

// The channel filter as the engine applies it: the stored channel clamped to 1…16.
std::optional<int> effectiveChannel(const std::optional<int>& stored) {
  if (!stored) return std::nullopt;
  return std::clamp(*stored, 1, 16);
}

bool channelPasses(const std::optional<int>& routeChannel, const std::optional<int>& entryChannel) {
  return !routeChannel || !entryChannel || *routeChannel == *entryChannel;
}

}  // namespace

// ---- Prepared routes ----------------------------------------------------------------

struct AppModel::PreparedRoutes {
  struct Live {
    const LiveRoute* route = nullptr;
    SharedText outputName;
    SharedText summary;
    midi::ObjectRef busRef = 0;
    std::optional<int> channelIn;  // clamped, counting from 1
    // The per-route part of the note rewrite, worked out once instead of per event.
    int transpose = 0;
    bool scales = false;
    std::array<std::uint8_t, 128> velocity{};  // scaled note-on velocity by incoming velocity
    // Stamps, written back once per ingest in event order.
    bool stamped = false;
    double lastTime = 0;
    std::size_t lastEvent = 0;
  };
  struct Offline {
    const Route* route = nullptr;
    SharedText outputName;
    SharedText summary;
    std::optional<int> channelIn;
  };
  struct Input {
    midi::ObjectRef ref = 0;
    std::int32_t uniqueID = 0;
    std::string name;
    SharedText sharedName;
    bool disabled = false;
    std::vector<std::size_t> liveMatches;    // the live routes from this input, in route order
    std::vector<std::uint8_t> offlineMatch;  // per offline route: whether it is from this input
    // The latest entry of this ingest: its place in the batch, or the entry itself when not logged.
    std::optional<std::size_t> latestInBatch;
    std::optional<LogEntry> latestUnlogged;
    std::int64_t latestID = -1;

    // Keeps an entry of this input: in the batch when logged, and as the input's latest
    // entry unless it is clock or active sensing.
    void keep(LogEntry&& entry, bool logged, std::vector<LogEntry>& batch) {
      const bool latest = entry.kind != MessageKind::clock && entry.kind != MessageKind::activeSensing;
      if (logged) {
        if (latest) {
          latestInBatch = batch.size();
          latestUnlogged.reset();
          latestID = entry.id;
        }
        batch.push_back(std::move(entry));
      } else if (latest) {
        latestInBatch.reset();
        latestID = entry.id;
        latestUnlogged = std::move(entry);
      }
    }
  };

  std::vector<LiveRoute> liveRoutes;
  std::vector<Route> offlineRoutes;
  std::vector<Live> live;
  std::vector<Offline> offline;
  std::vector<Input> inputs;
  std::unordered_map<midi::ObjectRef, std::size_t> slotByRef;
  midi::ObjectRef lastRef = 0;
  std::size_t lastSlot = noSlot;

  PreparedRoutes(std::vector<LiveRoute> liveList, std::vector<Route> offlineList)
      : liveRoutes(std::move(liveList)), offlineRoutes(std::move(offlineList)) {
    RouteSummaries summaries;
    live.reserve(liveRoutes.size());
    for (const auto& route : liveRoutes) {
      Live prepared;
      prepared.route = &route;
      prepared.outputName = SharedText(route.output.name);
      prepared.summary = SharedText(summaries.of(route.route));
      prepared.busRef = route.busInput ? route.busInput->ref : 0;
      prepared.channelIn = effectiveChannel(route.route.channelIn);
      prepared.transpose = std::clamp(route.compiled.transpose, -128, 128);
      prepared.scales = route.compiled.velocityScale != 1.0f;
      if (prepared.scales) {
        for (std::uint32_t v = 0; v < 128; ++v)
          prepared.velocity[v] = static_cast<std::uint8_t>(scaledVelocity(v, route.compiled.velocityScale));
      }
      live.push_back(std::move(prepared));
    }
    offline.reserve(offlineRoutes.size());
    for (const auto& route : offlineRoutes) {
      offline.push_back(Offline{&route, SharedText(route.output.name), SharedText(summaries.of(route)),
                                effectiveChannel(route.channelIn)});
    }
  }

  bool empty() const { return live.empty() && offline.empty(); }

  std::size_t addInput(midi::ObjectRef ref, std::int32_t uniqueID, const std::string& name, bool disabled) {
    Input input;
    input.ref = ref;
    input.uniqueID = uniqueID;
    input.name = name;
    input.sharedName = SharedText(name);
    input.disabled = disabled;
    for (std::size_t r = 0; r < live.size(); ++r) {
      const auto& stored = live[r].route->route.input;
      if (stored.uniqueID == uniqueID || stored.name == name) input.liveMatches.push_back(r);
    }
    input.offlineMatch.reserve(offline.size());
    for (const auto& route : offline) {
      const auto& stored = route.route->input;
      input.offlineMatch.push_back(stored.uniqueID == uniqueID || stored.name == name);
    }
    inputs.push_back(std::move(input));
    return inputs.size() - 1;
  }
};

// ---- Live and offline routes ------------------------------------------------------------

std::optional<LiveRoute> AppModel::makeLiveRoute(const Route& route, const RouteIDSet& looping) const {
  if (!route.isEnabled || looping.count(route.id) > 0) return std::nullopt;
  const EndpointInfo* input = resolveInput(route.input);
  if (input == nullptr) return std::nullopt;
  const EndpointInfo* output = resolveOutput(route.output);
  if (output == nullptr) return std::nullopt;
  LiveRoute live;
  live.route = route;
  live.output = *output;
  live.compiled = compileRoute(route, output->ref, output->kind);
  if (output->kind == PortKind::iac && output->entity != 0) {
    for (const auto& candidate : inputs_) {
      if (candidate.kind == PortKind::iac && candidate.entity == output->entity) {
        live.busInput = candidate;
        break;
      }
    }
  }
  return live;
}

std::vector<LiveRoute> AppModel::liveRoutes() const {
  std::vector<LiveRoute> live;
  if (routingBypassed_) return live;
  const BusGraph graph = busGraph(std::nullopt);
  for (const auto& route : routes_) {
    if (auto made = makeLiveRoute(route, graph.looping)) live.push_back(std::move(*made));
  }
  return live;
}

std::vector<Route> AppModel::offlineRoutes() const {
  std::vector<Route> offline;
  if (routingBypassed_) return offline;
  for (const auto& route : routes_) {
    if (route.isEnabled && resolveOutput(route.output) == nullptr) offline.push_back(route);
  }
  return offline;
}

// ---- Route hits ---------------------------------------------------------------------------

void AppModel::collectRouteHits(PreparedRoutes& plan, RouteHits& hits, const LogEntry& entry,
                                std::uint32_t w0, std::uint64_t batch, std::size_t inputSlot, double eventTime,
                                std::size_t eventIndex, bool logged, const SendFailures& sendFailures) {
  hits.clear();
  const auto& input = plan.inputs[inputSlot];
  const std::uint32_t type = w0 >> 28;
  const MessageGroup group = groupOf(entry.kind);
  std::optional<double> current;  // the current time, read once per event when a bus hit needs it
  const std::unordered_map<OutputTarget, midi::Status>* batchFailures = nullptr;
  if (!sendFailures.empty()) {
    const auto found = sendFailures.find(batch);
    if (found != sendFailures.end()) batchFailures = &found->second;
  }

  const bool noteNumbered = entry.kind == MessageKind::noteOn || entry.kind == MessageKind::noteOff ||
                            entry.kind == MessageKind::polyPressure;
  for (const std::size_t r : input.liveMatches) {  // the routes from this input
    auto& prepared = plan.live[r];
    const CompiledRoute& compiled = prepared.route->compiled;
    if (!prepared.route->route.types.contains(group)) continue;
    if (!channelPasses(prepared.channelIn, entry.channel)) continue;  // as the engine clamps it
    // The message as the route sends it: channel voice messages rewritten as the engine does.
    std::uint32_t routed = w0;
    if (type == 2) {
      std::uint32_t status = (w0 >> 16) & 0xFF;
      if (compiled.channelIn && *compiled.channelIn != (status & 0x0F)) continue;
      if (compiled.channelOut) status = (status & 0xF0) | *compiled.channelOut;
      std::uint32_t d1 = (w0 >> 8) & 0x7F;
      std::uint32_t d2 = w0 & 0x7F;
      if (prepared.transpose != 0 && noteNumbered) {
        const int note = static_cast<int>(d1) + prepared.transpose;
        if (note < 0 || note > 127) continue;
        d1 = static_cast<std::uint32_t>(note);
      }
      if (entry.kind == MessageKind::noteOn && prepared.scales) d2 = prepared.velocity[d2];
      routed = 0x20000000u | status << 16 | d1 << 8 | d2;
    }
    // Activity stamps (the last passing event wins; written back after the events).
    prepared.stamped = true;
    prepared.lastTime = eventTime;
    prepared.lastEvent = eventIndex;
    // The hit, with how its delivery went: waiting behind a SysEx (or sent
    // after it, or failed then), failed, on its way through a bus, or sent. A
    // held copy's result is its own: the batch's failure is that of the
    // messages that went at once.
    RouteHit::Delivery delivery = RouteHit::Delivery::accepted();
    bool settled = false;
    if (!heldDeliveries_.noneHeld()) {
      if (const auto held =
              heldDeliveries_.deliveryFor(batch, compiled.target, w0, entry.id, static_cast<int>(hits.size()))) {
        delivery = *held;
        settled = true;
      }
    }
    if (!settled && batchFailures != nullptr) {
      const auto status = batchFailures->find(compiled.target);
      if (status != batchFailures->end()) {
        delivery = RouteHit::Delivery::failed(status->second);
        settled = true;
      }
    }
    if (!settled && prepared.busRef != 0 && type != 3 && logged) {
      const std::uint32_t word = routed & 0xF0FFFFFFu;
      if (busTracking_.takeRecentBusMessage(prepared.busRef, word)) {
        delivery = RouteHit::Delivery::seenOnBus();
      } else {
        busTracking_.addPendingEcho(PendingEcho{entry.id, static_cast<int>(hits.size()), prepared.busRef, word,
                                                (current ? *current : *(current = now())) + BusTracking::echoWindow});
        delivery = RouteHit::Delivery::awaitingBus();
      }
    }
    hits.push_back(RouteHit{prepared.outputName, prepared.summary, delivery});
  }

  for (std::size_t r = 0; r < plan.offline.size(); ++r) {
    const auto& prepared = plan.offline[r];
    if (!input.offlineMatch[r]) continue;
    if (!prepared.route->types.contains(group)) continue;
    if (!channelPasses(prepared.channelIn, entry.channel)) continue;
    hits.push_back(RouteHit{prepared.outputName, prepared.summary, RouteHit::Delivery::offline()});
  }
}

std::vector<RouteHit> AppModel::routeHits(const LogEntry& entry, std::uint32_t w0, std::uint64_t batch,
                                          std::int32_t inputID, const std::string& inputName, double eventTime,
                                          bool logged, const std::vector<LiveRoute>& live,
                                          const std::vector<Route>& offline, const SendFailures& sendFailures) {
  PreparedRoutes plan(live, offline);
  const std::size_t slot = plan.addInput(0, inputID, inputName, false);
  RouteHits collected;
  collectRouteHits(plan, collected, entry, w0, batch, slot, eventTime, 0, logged, sendFailures);
  std::vector<RouteHit> hits(std::make_move_iterator(collected.begin()), std::make_move_iterator(collected.end()));
  for (const auto& prepared : plan.live) {
    if (!prepared.stamped) continue;
    routeLastActivity_[prepared.route->route.id] = prepared.lastTime;
    outputLastActivity_[prepared.route->route.output.uniqueID] = prepared.lastTime;
  }
  return hits;
}

// ---- Echo matching, pruning and deliveries ------------------------------------------------

std::optional<std::pair<std::int64_t, int>> AppModel::matchEcho(midi::ObjectRef source, std::uint32_t w0,
                                                                 double current) {
  if (const auto match = busTracking_.matchEcho(source, w0, current)) {
    return std::pair<std::int64_t, int>{match->entryID, match->hitIndex};
  }
  return std::nullopt;
}

void AppModel::noteLogChange(const MonitorLog::Change& change) {
  logSignals_.changed = true;
  logSignals_.appended += change.appended;
  logSignals_.evicted += change.evicted;
}

void AppModel::flushLogSignals() {
  LogSignals pending = std::move(logSignals_);
  logSignals_ = LogSignals{};
  if (!pending.changed) return;
  if (pending.evicted > 0) emit entriesEvicted(static_cast<int>(pending.evicted));
  if (pending.appended > 0) emit entriesAppended(static_cast<int>(pending.appended));
  for (const auto& [entryID, hitIndex] : pending.deliveries) emit hitDeliveryChanged(entryID, hitIndex);
  emit logChanged();
}

void AppModel::setDelivery(RouteHit::Delivery delivery, std::int64_t entryID, int hitIndex) {
  LogChangeScope scope(*this);
  logSignals_.changed = true;  // the log notifies on every call
  LogEntry* entry = log_.entryWithID(entryID);
  if (entry == nullptr || hitIndex < 0 || static_cast<std::size_t>(hitIndex) >= entry->routedTo.size()) return;
  entry->routedTo[static_cast<std::size_t>(hitIndex)].delivery = delivery;
  logSignals_.deliveries.emplace_back(entryID, hitIndex);
}

void AppModel::pruneBusTracking(double current) {
  const std::vector<PendingEcho>& expired = busTracking_.prune(current);  // setDelivery leaves it alone
  if (expired.empty()) return;
  LogChangeScope scope(*this);
  for (const auto& echo : expired) setDelivery(RouteHit::Delivery::notSeenOnBus(), echo.entryID, echo.hitIndex);
}

// ---- Latest entries -----------------------------------------------------------------------------

void AppModel::mergeLatestEntries(const LatestEntries& latest) {
  for (const auto& [inputID, entry] : latest) lastEntryBySource_[inputID] = entry;
  emit lastEntryBySourceChanged();
}

std::optional<LogEntry> AppModel::newestEntry(const LatestEntries& latest) {
  const LogEntry* newest = nullptr;
  for (const auto& [inputID, entry] : latest) {
    if (newest == nullptr || entry.id > newest->id) newest = &entry;
  }
  return newest ? std::optional<LogEntry>(*newest) : std::nullopt;
}

// ---- Ingest ------------------------------------------------------------------------------------------

namespace {

// The incoming notes as a table by note number for the length of one ingest: the
// model's map is read once at the start and assigned once at the end.
class NoteTable {
 public:
  explicit NoteTable(const NoteVelocities& notes) {
    velocities_.fill(-1);
    for (const auto& [note, velocity] : notes) {
      // A note outside 0…127 (never made here) is kept aside as it stands.
      if (note >= 0 && note < 128) velocities_[static_cast<std::size_t>(note)] = velocity;
      else outside_[note] = velocity;
    }
  }

  void follow(const LogEntry& entry) {
    if (entry.kind == MessageKind::noteOn) velocities_[static_cast<std::size_t>(entry.data1 & 0x7F)] = entry.data2;
    else if (entry.kind == MessageKind::noteOff) velocities_[static_cast<std::size_t>(entry.data1 & 0x7F)] = -1;
  }

  NoteVelocities notes() && {
    NoteVelocities held = std::move(outside_);
    for (int note = 0; note < 128; ++note) {
      if (velocities_[static_cast<std::size_t>(note)] >= 0) held.emplace(note, velocities_[static_cast<std::size_t>(note)]);
    }
    return held;
  }

 private:
  std::array<int, 128> velocities_{};  // -1: not held
  NoteVelocities outside_;
};

}  // namespace

void AppModel::ingest(const std::vector<CapturedEvent>& events, const SendFailures& sendFailures) {
  if (events.empty()) return;
  LogChangeScope scope(*this);
  if (!decoder_) decoder_ = std::make_shared<MessageDecoder>();

  bucketCount_ += static_cast<int>(events.size());
  totalMessages_ += static_cast<std::int64_t>(events.size());
  emit totalMessagesChanged();

  // The routes and the loopback buses they feed, worked out once for all the events.
  PreparedRoutes plan(liveRoutes(), offlineRoutes());
  std::vector<midi::ObjectRef> busSources;
  for (const auto& live : plan.liveRoutes)
    if (live.busInput) busSources.push_back(live.busInput->ref);
  busTracking_.setBusSources(std::move(busSources));

  std::vector<LogEntry>& batch = ingestBatch_;
  batch.clear();
  batch.reserve(events.size());
  NoteTable notes(incomingNotes_);
  std::vector<std::pair<std::int64_t, int>> echoes;  // (entry, hit) confirmed by a bus echo

  // In drain order. Events of one packet share a host time: its conversion is reused.
  midi::HostTime lastHostTime = 0;
  double time = modelTime(0);
  for (std::size_t index = 0; index < events.size(); ++index) {
    const CapturedEvent& event = events[index];
    if (event.hostTime != lastHostTime) {
      lastHostTime = event.hostTime;
      time = modelTime(lastHostTime);
    }
    trackTiming(event, time);
    const std::size_t slot = inputSlot(plan, event.source);
    if (slot == noSlot) continue;  // only listed inputs are logged and routed

    auto& input = plan.inputs[slot];
    std::optional<LogEntry> decoded = decoder_->decode(event, nextEntryID_, time, input.uniqueID, input.sharedName);
    if (!decoded) continue;
    ++nextEntryID_;
    LogEntry& entry = *decoded;
    if (busTracking_.hasPendingEchoes() || busTracking_.isBusSource(event.source)) {
      if (const auto match = busTracking_.matchEchoAt(event.source, event.word0, [this] { return now(); }))
        echoes.emplace_back(match->entryID, match->hitIndex);
    }
    const bool logged = !monitorPaused_ && !input.disabled;
    if (!plan.empty()) {
      // Straight into the entry (the decoder leaves routedTo empty); up to four hits stay inline.
      collectRouteHits(plan, entry.routedTo, entry, event.word0, event.batch, slot, time, index, logged, sendFailures);
    }
    if (!input.disabled) notes.follow(entry);
    input.keep(std::move(entry), logged, batch);
  }

  stampPassingRoutes(plan);
  setIncomingNotes(std::move(notes).notes());
  // Taken before the deliveries below change, as the entries stood when they arrived.
  const LatestEntries latest = latestEntries(plan, batch);
  if (!batch.empty()) noteLogChange(log_.append(std::move(batch)));
  batch.clear();  // moved-from entries; the room stays for the next tick
  for (const auto& [entryID, hitIndex] : echoes) setDelivery(RouteHit::Delivery::seenOnBus(), entryID, hitIndex);
  if (!latest.empty()) {
    mergeLatestEntries(latest);
    setLastEntry(newestEntry(latest));
  }
}

// Every event counts for the tempo of its source and the activity of its channel,
// whether or not its input is listed or logged.
inline void AppModel::trackTiming(const CapturedEvent& event, double time) {
  const std::uint32_t type = event.word0 >> 28;
  const std::uint32_t status = (event.word0 >> 16) & 0xFF;
  if (type == 1 && status == 0xF8) {
    ClockTiming& clock = clockBySource_[event.source];
    if (clock.lastTime) {
      const double d = time - *clock.lastTime;
      if (d > 0 && d < 0.25) {
        clock.interval = clock.interval ? 0.08 * d + 0.92 * *clock.interval : d;
      } else {
        clock.interval.reset();
      }
    }
    clock.lastTime = time;
    latestClockSource_ = event.source;
  }
  if (type == 2) channelLastSeen_[status & 0x0F] = time;
}

// The listed input an event came from (its place in the plan), or noSlot; the last
// source looked up is remembered, since events mostly come in runs from one source.
inline std::size_t AppModel::inputSlot(PreparedRoutes& plan, midi::ObjectRef source) const {
  if (source == plan.lastRef && plan.lastSlot != noSlot) return plan.lastSlot;
  std::size_t slot = noSlot;
  const auto known = plan.slotByRef.find(source);
  if (known != plan.slotByRef.end()) {
    slot = known->second;
  } else {
    const auto listed = refToInput_.find(source);
    if (listed != refToInput_.end()) {
      const EndpointInfo& info = listed->second;
      slot = plan.addInput(source, info.uniqueID, info.name, monitorDisabledInputs_.count(info.uniqueID) > 0);
    }
    plan.slotByRef.emplace(source, slot);
  }
  plan.lastRef = source;
  plan.lastSlot = slot;
  return slot;
}

// The activity stamps of the live routes that passed an event, written in event order.
void AppModel::stampPassingRoutes(const PreparedRoutes& plan) {
  std::vector<const PreparedRoutes::Live*> stamped;
  for (const auto& live : plan.live)
    if (live.stamped) stamped.push_back(&live);
  std::sort(stamped.begin(), stamped.end(), [](const auto* a, const auto* b) { return a->lastEvent < b->lastEvent; });
  for (const auto* live : stamped) {
    routeLastActivity_[live->route->route.id] = live->lastTime;
    outputLastActivity_[live->route->route.output.uniqueID] = live->lastTime;
  }
}

// Each input's newest entry of this ingest (by unique ID: two listed ports may share one).
LatestEntries AppModel::latestEntries(PreparedRoutes& plan, const std::vector<LogEntry>& batch) {
  LatestEntries latest;
  for (auto& input : plan.inputs) {
    if (input.latestID < 0) continue;
    const auto existing = latest.find(input.uniqueID);
    if (existing != latest.end() && existing->second.id > input.latestID) continue;
    if (input.latestInBatch) {
      latest[input.uniqueID] = batch[*input.latestInBatch];
    } else if (input.latestUnlogged) {
      latest[input.uniqueID] = std::move(*input.latestUnlogged);
    }
  }
  return latest;
}

}  // namespace korvane
