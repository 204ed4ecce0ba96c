#include "engine/MIDIEngine.h"

#include "engine/DestinationGate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace korvane {

namespace {

// ---- Kinds and groups on the receive path --------------------------------------

// Type 2 by the high nibble of the status byte (9 with velocity 0 is fixed up later).
constexpr std::array<MessageKind, 16> channelVoiceKinds = {
    MessageKind::other,         MessageKind::other,          MessageKind::other,         MessageKind::other,
    MessageKind::other,         MessageKind::other,          MessageKind::other,         MessageKind::other,
    MessageKind::noteOff,       MessageKind::noteOn,         MessageKind::polyPressure,  MessageKind::controlChange,
    MessageKind::programChange, MessageKind::channelPressure, MessageKind::pitchBend,    MessageKind::other};

constexpr std::uint8_t systemBit = typeBit(MessageGroup::system);
constexpr std::uint8_t sysexBit = typeBit(MessageGroup::sysex);

constexpr midi::Status invalidPort = midi::status::invalidPort;

// ---- Receive-thread scratch, reused from call to call ------------------------------

struct Outgoing {
  OutputTarget target;
  DestinationGate* gate = nullptr;
  std::vector<std::uint32_t> words;
  std::vector<std::uint32_t> sysexAt;  // where each SysEx packet starts in `words`, for the gate
};

struct RouteSlot {
  std::uint32_t slot = 0;  // index into the outgoing list
  int transpose = 0;       // clamped to ±128
};

// Velocity × scale in single precision, rounded half away from zero, clamped to 1…127 (NaN gives 1).
inline std::uint32_t scaledVelocity(std::uint32_t velocity, float scale) {
  const float rounded = std::round(static_cast<float>(velocity) * scale);
  if (!(rounded >= 1.0f)) return 1;
  if (rounded >= 127.0f) return 127;
  return static_cast<std::uint32_t>(rounded);
}

// The routes of one source as a call routes them: each route with its slot.
struct RouteSet {
  const CompiledRoute* routes;
  std::size_t count;
  const RouteSlot* slots;
  Outgoing* outgoing;
};

inline void routeSysEx(const RouteSet& set, std::uint32_t word0, std::uint32_t word1) {
  for (std::size_t r = 0; r < set.count; ++r) {
    if ((set.routes[r].types.rawValue & sysexBit) == 0) continue;
    auto& out = set.outgoing[set.slots[r].slot];
    out.sysexAt.push_back(static_cast<std::uint32_t>(out.words.size()));
    out.words.push_back(word0);
    out.words.push_back(word1);
  }
}

inline void routeSystem(const RouteSet& set, std::uint32_t word0) {
  for (std::size_t r = 0; r < set.count; ++r) {
    if ((set.routes[r].types.rawValue & systemBit) == 0) continue;
    set.outgoing[set.slots[r].slot].words.push_back(word0);
  }
}

// A channel message to every route of its group and channel: transposed
// (dropped by a route that would push the note out of range), velocity
// scaled and moved to the route's output channel.
inline void routeChannelVoice(const RouteSet& set, std::uint32_t word0) {
  const std::uint32_t status = (word0 >> 16) & 0xFF;
  MessageKind kind = channelVoiceKinds[status >> 4];
  if (kind == MessageKind::noteOn && (word0 & 0x7F) == 0) kind = MessageKind::noteOff;
  const std::uint8_t bit = typeBit(groupOf(kind));
  const bool transposable = kind == MessageKind::noteOn || kind == MessageKind::noteOff ||
                            kind == MessageKind::polyPressure;
  const std::uint32_t channel = status & 0x0F;
  const std::uint32_t data1 = (word0 >> 8) & 0xFF;
  const std::uint32_t data2 = word0 & 0xFF;
  const std::uint32_t keep = word0 & 0x2F000000u;
  for (std::size_t r = 0; r < set.count; ++r) {
    const CompiledRoute& route = set.routes[r];
    if ((route.types.rawValue & bit) == 0) continue;
    if (route.channelIn && *route.channelIn != channel) continue;
    std::uint32_t d1 = data1;
    std::uint32_t d2 = data2;
    const int transpose = set.slots[r].transpose;
    if (transposable && transpose != 0) {
      const int note = static_cast<int>(d1) + transpose;
      if (note < 0 || note > 127) continue;
      d1 = static_cast<std::uint32_t>(note);
    }
    if (kind == MessageKind::noteOn && route.velocityScale != 1.0f) d2 = scaledVelocity(d2, route.velocityScale);
    std::uint32_t outStatus = status;
    if (route.channelOut) outStatus = (status & 0xF0) | (*route.channelOut & 0x0Fu);
    set.outgoing[set.slots[r].slot].words.push_back(keep | outStatus << 16 | d1 << 8 | d2);
  }
}

// Send buffers above the stack size, reused per thread, for threads without scratch lists of the engine.
struct SendScratch {
  std::vector<std::uint32_t> words;
  bool inUse = false;
};
thread_local SendScratch otherThreadSend;
constexpr std::size_t maxReusedSendWords = 1u << 16;

// What the receive thread's scratch lists are made ready for, on the main
// thread, so that routing allocates nothing and takes no page fault: a list
// as long as the ALSA receive thread hands on, to as many destinations as a
// source's routes usually reach. Beyond that they grow, once.
constexpr std::size_t preparedMessages = 16'384;
constexpr std::size_t preparedTargets = 16;
constexpr std::size_t preparedRoutes = 64;
// Sources whose activity one drain reports; more wait for the next.
constexpr std::size_t activityCap = 1024;

// Reserves room for `size` elements and touches every page of it.
template <class T>
void prepare(std::vector<T>& list, std::size_t size) {
  list.resize(size);
  list.clear();
}

// The scratch lists this thread used last, and the engine they belong to.
struct ThreadScratch {
  std::uint64_t engine = 0;
  void* scratch = nullptr;
};
thread_local ThreadScratch thisThread;
std::atomic<std::uint64_t> nextEngineID{1};

}  // namespace

// The receive thread's lists, reused from call to call; a call nested in
// another (a handler that routes from inside a send) gets its own.
struct MIDIEngine::Scratch {
  std::vector<CapturedEvent> captures;
  std::vector<Outgoing> outgoing;  // the first `outgoingUsed` are this call's
  std::size_t outgoingUsed = 0;
  std::vector<RouteSlot> routeSlots;
  std::vector<std::pair<OutputTarget, midi::Status>> failures;
  struct Held {  // a target some of whose words wait behind a SysEx, as its gate said
    OutputTarget target;
    bool sysexWentFirst = false;
    bool follows = false;
  };
  std::vector<Held> held;
  bool inUse = false;
  std::vector<std::uint32_t> sendWords;  // for sends too long for the stack (sendNow)
  bool sendInUse = false;

  explicit Scratch(bool prepared) {
    captures.reserve(1024);
    outgoing.reserve(32);
    routeSlots.reserve(32);
    failures.reserve(32);
    held.reserve(32);
    if (!prepared) return;
    prepare(captures, preparedMessages);
    outgoing.resize(preparedTargets);
    for (Outgoing& out : outgoing) {
      prepare(out.words, preparedMessages);
      prepare(out.sysexAt, preparedMessages / 2);
    }
    prepare(routeSlots, preparedRoutes);
    prepare(failures, outgoing.capacity());
    prepare(held, outgoing.capacity());
    sendWords.resize(2 * preparedMessages + 128);  // a routed list of preparedMessages words, as sendNow builds it
  }
};

inline MIDIEngine::Scratch& MIDIEngine::threadScratch() {
  if (thisThread.engine != id_) [[unlikely]] adoptScratch();
  return *static_cast<Scratch*>(thisThread.scratch);
}

inline MIDIEngine::Scratch* MIDIEngine::threadScratchIfAny() {
  return thisThread.engine == id_ ? static_cast<Scratch*>(thisThread.scratch) : nullptr;
}

[[gnu::always_inline]] inline MIDIEngine::ScratchLease::ScratchLease(MIDIEngine& engine) {
  scratch_ = &engine.threadScratch();
  if (scratch_->inUse) {
    nested_ = std::make_unique<Scratch>(false);
    scratch_ = nested_.get();
  }
  scratch_->inUse = true;
  scratch_->captures.clear();
  scratch_->failures.clear();
  scratch_->held.clear();
  scratch_->outgoingUsed = 0;
}

[[gnu::always_inline]] inline MIDIEngine::ScratchLease::~ScratchLease() { scratch_->inUse = false; }

// ---- The inbox: a ring of captured events ---------------------------------------

class CaptureRing {
 public:
  explicit CaptureRing(std::size_t capacity) : data_(allocate(capacity)), capacity_(capacity) {}
  ~CaptureRing() { std::allocator<CapturedEvent>().deallocate(data_, capacity_); }
  CaptureRing(const CaptureRing&) = delete;
  CaptureRing& operator=(const CaptureRing&) = delete;

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void clear() {
    head_ = 0;
    size_ = 0;
  }

  void dropFront(std::size_t count) {
    count = std::min(count, size_);
    head_ = (head_ + count) % capacity_;
    size_ -= count;
  }

  void append(const CapturedEvent* events, std::size_t count) {
    if (size_ + count > capacity_) grow(size_ + count);
    std::size_t tail = (head_ + size_) % capacity_;
    const std::size_t first = std::min(count, capacity_ - tail);
    std::copy_n(events, first, data_ + tail);
    std::copy_n(events + first, count - first, data_);
    size_ += count;
  }

  void copyTo(std::vector<CapturedEvent>& out) const {
    out.reserve(out.size() + size_);
    const std::size_t first = std::min(size_, capacity_ - head_);
    out.insert(out.end(), data_ + head_, data_ + head_ + first);
    out.insert(out.end(), data_, data_ + (size_ - first));
  }

 private:
  // Every page touched now, on the main thread, so the receive thread never
  // takes a page fault when it first fills this part of the ring.
  static CapturedEvent* allocate(std::size_t capacity) {
    CapturedEvent* data = std::allocator<CapturedEvent>().allocate(capacity);
    std::uninitialized_value_construct_n(data, capacity);
    return data;
  }

  // Only when one call captures more than the inbox holds.
  void grow(std::size_t needed) {
    const std::size_t capacity = std::max(needed, capacity_ * 2);
    CapturedEvent* data = allocate(capacity);
    const std::size_t first = std::min(size_, capacity_ - head_);
    std::copy_n(data_ + head_, first, data);
    std::copy_n(data_, size_ - first, data + first);
    std::allocator<CapturedEvent>().deallocate(data_, capacity_);
    data_ = data;
    capacity_ = capacity;
    head_ = 0;
  }

  CapturedEvent* data_;
  std::size_t capacity_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// A source's routes as installed, with the gate of each route's destination.
struct MIDIEngine::SourceRoutes {
  const std::vector<CompiledRoute>* routes = nullptr;
  std::vector<DestinationGate*> gates;  // one per route
};

using GateMap = std::unordered_map<OutputTarget, std::shared_ptr<DestinationGate>>;

// A route table as installed: never changed once published.
struct MIDIEngine::Installed {
  std::shared_ptr<const RouteTable> table;
  std::unordered_map<midi::ObjectRef, SourceRoutes> bySource;
  GateMap gates;  // the gate of each destination the table routes to
};

struct MIDIEngine::State {
  // Set by a gate that comes to need the tick, cleared by the tick: an idle tick walks no
  // gate. First, so that it outlasts every gate.
  std::atomic<bool> gateNeedsTick{false};

  // Guarded by `lock`, which the receive thread shares with the main thread.
  midi::PriorityInheritingMutex lock;
  std::shared_ptr<const Installed> installed;
  bool bypass = false;
  std::unique_ptr<CaptureRing> inbox;
  std::int64_t dropped = 0;
  std::vector<std::pair<midi::ObjectRef, midi::HostTime>> activity;  // `activityCap` reserved
  std::unordered_set<midi::ObjectRef> connectedSources;
  std::uint64_t batch = 0;
  // Korvane's own sends look here for a destination the installed table doesn't route to.
  GateMap retiring;
  SendFailures sendFailures;
  std::vector<HeldCopy> heldCopies;  // `heldCopiesCap` reserved
  // Where each target's latest record of each kind is in `heldCopies`, so
  // that a range that follows it joins it however many records lie between.
  struct Latest {
    static constexpr std::size_t none = ~std::size_t{0};
    std::size_t held = none, settled = none;
  };
  std::unordered_map<OutputTarget, Latest> latest;  // an entry for every gate's target, added on the main thread
  std::size_t receiving = 0;         // receive calls that took a batch and haven't recorded yet
  std::uint64_t recordedThrough = 0;

  // Main thread: swapped with the two above by drain, so that nothing is copied under `lock`;
  // and each source's last activity, all drains together.
  std::vector<std::pair<midi::ObjectRef, midi::HostTime>> activityTaken;
  std::vector<HeldCopy> heldCopiesTaken;
  std::unordered_map<midi::ObjectRef, midi::HostTime> lastActivity;

  // Each routing thread's scratch lists, the first made ready for the receive thread.
  midi::PriorityInheritingMutex scratchLock;
  std::vector<std::pair<std::thread::id, std::unique_ptr<Scratch>>> scratches;

  Scratch& scratchFor(std::thread::id thread) {
    std::lock_guard guard(scratchLock);
    for (auto& [owner, scratch] : scratches) {
      if (owner == thread) return *scratch;
    }
    for (auto& [owner, scratch] : scratches) {
      if (owner != std::thread::id()) continue;
      owner = thread;
      return *scratch;
    }
    return *scratches.emplace_back(thread, std::make_unique<Scratch>(false)).second;
  }

  // Guarded by `spareLock` (never held with `lock`): the empty ring swapped in on drain.
  std::mutex spareLock;
  std::unique_ptr<CaptureRing> spare;

  // Main thread: the client created by `start`, disposed by the destructor
  // even when start-up failed after creating it.
  midi::ObjectRef createdClient = 0;
  // The losses of input the receive path has passed (it cuts the open SysEx when they grow).
  std::atomic<std::uint64_t> inputLossSeen{0};

  // Main thread: the gates of the installed table, and (`retiring`, changed
  // on the main thread under `lock`) those of destinations no longer routed
  // to, kept until nothing is held or on its way there and no receive call
  // can reach them (the installed tables share each gate; this list's
  // reference is the last, so a gate is freed here, never on the receive
  // thread).
  GateMap gates;
  std::vector<DestinationGate*> ticked;  // both lists' gates, for the tick to go through

  void listTicked() {
    ticked.clear();
    for (const GateMap* list : {&gates, &retiring}) {
      for (const auto& [target, gate] : *list) ticked.push_back(gate.get());
    }
  }

  State() : installed(std::make_shared<const Installed>()), inbox(std::make_unique<CaptureRing>(inboxCap)) {
    prepare(heldCopies, heldCopiesCap);
    prepare(heldCopiesTaken, heldCopiesCap);
    prepare(activity, activityCap);
    prepare(activityTaken, activityCap);
    scratches.emplace_back(std::thread::id(), std::make_unique<Scratch>(true));
  }
};

void MIDIEngine::adoptScratch() { thisThread = {id_, &state_->scratchFor(std::this_thread::get_id())}; }

// ---- RouteTable -----------------------------------------------------------------

std::unordered_set<OutputTarget> RouteTable::allTargets() const {
  std::unordered_set<OutputTarget> targets;
  for (const auto& [source, routes] : bySource) {
    for (const auto& route : routes) targets.insert(route.target);
  }
  return targets;
}

// ---- Life ------------------------------------------------------------------------

MIDIEngine::MIDIEngine(midi::MIDIServices& services)
    : services_(services), state_(std::make_unique<State>()), id_(nextEngineID.fetch_add(1)) {}

MIDIEngine::~MIDIEngine() {
  closeGates();
  // Stops every callback (they hold `this`) before the engine goes away.
  if (state_->createdClient != 0) services_.disposeClient(state_->createdClient);
}

// Before the ports close: nothing is routed any more, and each destination
// gets what waited for it, a SysEx left open ended (and counted as cut).
void MIDIEngine::closeGates() {
  State& state = *state_;
  auto nothing = std::make_shared<const Installed>();
  {
    std::lock_guard guard(state.lock);
    std::swap(state.installed, nothing);
  }
  // Hardware ports take what waits at their cables' pace, all of them at once.
  const midi::HostTime deadline = services_.hostTime() + quitAllowance;
  std::vector<DestinationGate*> closing = state.ticked;
  std::int64_t cuts = 0;
  while (!closing.empty()) {
    const midi::HostTime now = services_.hostTime();
    midi::HostTime again = deadline;
    std::erase_if(closing, [&](DestinationGate* gate) {
      const DestinationGate::Closing closed = gate->close(now, deadline);
      cuts += static_cast<std::int64_t>(closed.cuts);
      if (closed.again != 0) again = std::min(again, closed.again);
      return closed.again == 0;
    });
    if (!closing.empty()) services_.sleepUntil(again);
  }
  std::lock_guard guard(state.lock);
  state.dropped += cuts;
}

MIDIEngine::Refs MIDIEngine::refs() const {
  std::lock_guard guard(refsLock_);
  return refs_;
}

std::variant<EngineStartIDs, MIDIEngineError> MIDIEngine::start(const EngineStartConfig& config) {
  // Start-up runs once: a second client would outlive the destructor's disposal.
  if (state_->createdClient != 0) return MIDIEngineError{"create the MIDI client", midi::status::invalidClient};
  Refs created;
  // A failed step carries the system's reason along with its status.
  auto failed = [this](const char* operation, midi::Status failure) {
    return MIDIEngineError{operation, failure, services_.setupFailureReason()};
  };
  auto onSetupChange = config.onSetupChange;
  midi::Status status = services_.createClient(
      "Korvane", [onSetupChange](const midi::Notification& n) { handleNotification(n, onSetupChange); },
      created.client);
  if (status != midi::status::ok) return failed("create the MIDI client", status);
  state_->createdClient = created.client;

  status = services_.createInputPort(
      created.client, "Input", midi::Protocol::midi1,
      [this](const midi::EventList& list, std::uintptr_t refCon) { receiveFromInputPort(list, refCon); },
      created.input);
  if (status != midi::status::ok) return failed("create the input port", status);

  status = services_.createOutputPort(created.client, "Output", created.output);
  if (status != midi::status::ok) return failed("create the output port", status);

  status = services_.createSource(created.client, config.sourceName, midi::Protocol::midi1, created.virtualSource);
  if (status != midi::status::ok) return failed("create the virtual source", status);

  status = services_.createDestination(
      created.client, config.destinationName, midi::Protocol::midi1,
      [this](const midi::EventList& list) { receiveFromVirtualDestination(list); }, created.virtualDestination);
  if (status != midi::status::ok) return failed("create the virtual destination", status);

  auto restore = [this](midi::ObjectRef endpoint, std::int32_t stored) {
    if (stored != 0 &&
        services_.setIntegerProperty(endpoint, midi::IntegerProperty::uniqueID, stored) == midi::status::ok) {
      return stored;
    }
    std::int32_t assigned = 0;
    if (services_.getIntegerProperty(endpoint, midi::IntegerProperty::uniqueID, assigned) != midi::status::ok) {
      assigned = 0;
    }
    return assigned;
  };
  EngineStartIDs ids;
  ids.sourceID = restore(created.virtualSource, config.storedSourceID);
  ids.destinationID = restore(created.virtualDestination, config.storedDestinationID);

  {
    std::lock_guard guard(refsLock_);
    refs_ = created;
  }
  return ids;
}

// ---- Main thread ---------------------------------------------------------------------

void MIDIEngine::installRoutes(std::shared_ptr<const RouteTable> routes, bool bypass) {
  if (!routes) routes = std::make_shared<const RouteTable>();
  // Outputs get ready here, so the receive thread's first routed send to one
  // does no set-up work (a subscription on some platforms).
  const std::unordered_set<OutputTarget> targets = routes->allTargets();
  if (const midi::ObjectRef output = refs().output; output != 0) {
    for (const OutputTarget& target : targets) {
      if (target.kind == OutputTarget::Kind::endpoint) services_.prepareDestination(output, target.endpoint);
    }
  }
  std::shared_ptr<const Installed> installed = install(std::move(routes), targets);
  {
    std::lock_guard guard(state_->lock);
    std::swap(state_->installed, installed);
    state_->bypass = bypass;
  }
  installed.reset();  // the old table, if this was its last holder, freed outside the lock
  cutUnrouted(bypass);
}

// A SysEx open toward a destination whose route from its source is gone (a
// route changed or removed, Bypass All) can't arrive whole: it is ended now,
// before anything else goes there, and its rest is never sent, also when the
// route comes back. Korvane's own sends go on, but to a destination no route
// reaches.
void MIDIEngine::cutUnrouted(bool bypass) {
  State& state = *state_;
  const std::shared_ptr<const Installed> installed = state.installed;  // the main thread's own: no lock
  const midi::HostTime now = services_.hostTime();
  for (const auto& [target, gate] : installed->gates) {
    gate->cutOpenSysEx(
        [&, target = target](midi::ObjectRef source) {
          if (source == 0) return false;
          if (bypass) return true;
          const auto routes = installed->table->bySource.find(source);
          if (routes == installed->table->bySource.end()) return true;
          return std::none_of(routes->second.begin(), routes->second.end(), [&](const CompiledRoute& route) {
            return route.target == target && (route.types.rawValue & sysexBit) != 0;
          });
        },
        now);
  }
  for (const auto& [target, gate] : state.retiring) gate->cutOpenSysEx([](midi::ObjectRef) { return true; }, now);
}

// The table with the gates of its destinations: kept from the table before
// (or from those retiring), made for destinations new to it. The gates of
// destinations it no longer routes to retire.
std::shared_ptr<const MIDIEngine::Installed> MIDIEngine::install(std::shared_ptr<const RouteTable> routes,
                                                                  const std::unordered_set<OutputTarget>& targets) {
  State& state = *state_;
  auto installed = std::make_shared<Installed>();
  for (const OutputTarget& target : targets) {
    std::shared_ptr<DestinationGate> gate;
    if (auto found = state.gates.find(target); found != state.gates.end()) {
      gate = found->second;
    } else if (auto retired = state.retiring.find(target); retired != state.retiring.end()) {
      std::lock_guard guard(state.lock);
      gate = std::move(retired->second);
      state.retiring.erase(retired);
    } else {
      const bool cable = target.kind == OutputTarget::Kind::endpoint && services_.isHardwarePort(target.endpoint);
      gate = std::make_shared<DestinationGate>(
          [this, target](std::span<const std::uint32_t> words) { return sendNow(words, target); },
          [this, target](const DestinationGate::Settled& settled) {
            return settleHeld(target, settled.first, settled.last, settled.status, settled.follows);
          },
          &state.gateNeedsTick, cable);
    }
    installed->gates.emplace(target, std::move(gate));
  }
  {
    std::lock_guard guard(state.lock);
    for (auto& [target, gate] : state.gates) {
      if (!installed->gates.contains(target)) state.retiring.emplace(target, std::move(gate));
    }
    for (const auto& [target, gate] : installed->gates) state.latest.try_emplace(target);
  }
  state.gates = installed->gates;
  state.listTicked();
  for (const auto& [source, list] : routes->bySource) {
    SourceRoutes& entry = installed->bySource[source];
    entry.routes = &list;
    for (const CompiledRoute& route : list) entry.gates.push_back(installed->gates.at(route.target).get());
  }
  installed->table = std::move(routes);
  return installed;
}

std::size_t MIDIEngine::gateCount() const {
  std::lock_guard guard(state_->lock);
  return state_->gates.size() + state_->retiring.size();
}

// Under the lock: the target's latest record of one kind since the last drain
// (a range that follows it may join it), or none.
HeldCopy* MIDIEngine::latestRecord(const OutputTarget& target, bool settled) {
  State& state = *state_;
  const auto found = state.latest.find(target);
  if (found == state.latest.end()) return nullptr;
  const std::size_t index = settled ? found->second.settled : found->second.held;
  return index < state.heldCopies.size() ? &state.heldCopies[index] : nullptr;
}

// Under the lock: adds a record when there is room for it (reserved, so nothing is allocated).
bool MIDIEngine::addRecord(const HeldCopy& record) {
  State& state = *state_;
  if (state.heldCopies.size() >= heldCopiesCap) return false;
  if (const auto found = state.latest.find(record.target); found != state.latest.end()) {
    (record.settled ? found->second.settled : found->second.held) = state.heldCopies.size();
  }
  state.heldCopies.push_back(record);
  return true;
}

bool MIDIEngine::settleHeld(OutputTarget target, std::uint64_t first, std::uint64_t last, midi::Status status,
                            bool follows) {
  std::lock_guard guard(state_->lock);
  if (follows) {
    HeldCopy* latest = latestRecord(target, true);
    if (latest != nullptr && latest->status == status && latest->last < first) {
      latest->last = last;
      return true;
    }
  }
  // No room: the gate keeps the range, and its results wait, until a drain makes room.
  return addRecord(HeldCopy{first, last, target, true, status, false});
}

// Each gate with something for the tick ends a stalled wait and counts its
// cuts (each one a lost SysEx); a retired gate goes once it is idle and no
// table holds it. No lock is taken for a gate with nothing to do.
void MIDIEngine::tickGates(DrainResult& result) {
  State& state = *state_;
  if (state.gateNeedsTick.exchange(false, std::memory_order_acq_rel)) {
    const midi::HostTime now = services_.hostTime();
    for (DestinationGate* gate : state.ticked) {
      if (gate->needsTick()) result.dropped += static_cast<std::int64_t>(gate->tick(now));
    }
  }
  if (state.retiring.empty()) return;
  const midi::HostTime now = services_.hostTime();
  for (const auto& [target, gate] : state.retiring) gate->settleRetired(now);
  std::vector<std::shared_ptr<DestinationGate>> freed;
  {
    // Under the lock, so that no send of Korvane's own takes the gate meanwhile.
    std::lock_guard guard(state.lock);
    for (auto entry = state.retiring.begin(); entry != state.retiring.end();) {
      if (entry->second.use_count() == 1 && entry->second->idle()) {
        state.latest.erase(entry->first);
        freed.push_back(std::move(entry->second));
        entry = state.retiring.erase(entry);
      } else {
        ++entry;
      }
    }
  }
  if (freed.empty()) return;
  state.listTicked();
}

DrainResult MIDIEngine::drain() {
  State& state = *state_;
  std::unique_ptr<CaptureRing> taken;
  {
    std::lock_guard guard(state.spareLock);
    taken = std::move(state.spare);
  }
  if (!taken) taken = std::make_unique<CaptureRing>(inboxCap);
  taken->clear();

  DrainResult result;
  // First the gates, so that what a stalled wait's end sends is reported in this drain.
  tickGates(result);
  {
    std::lock_guard guard(state.lock);
    std::swap(state.inbox, taken);
    result.dropped += state.dropped;
    state.dropped = 0;
    std::swap(state.activity, state.activityTaken);
    result.sendFailures = std::move(state.sendFailures);
    state.sendFailures.clear();
    if (!state.heldCopies.empty()) {
      std::swap(state.heldCopies, state.heldCopiesTaken);
      for (auto& [target, latest] : state.latest) latest = {};
    }
    if (state.receiving == 0) state.recordedThrough = state.batch;
    result.recordedThrough = state.recordedThrough;
  }
  for (const auto& [source, time] : state.activityTaken) state.lastActivity[source] = time;
  state.activityTaken.clear();
  result.activity = state.lastActivity;
  result.heldCopies.assign(state.heldCopiesTaken.begin(), state.heldCopiesTaken.end());
  state.heldCopiesTaken.clear();
  // What the MIDI service lost before the receive path saw it counts as dropped too.
  const midi::LostInput lost = services_.lostInput();
  result.droppedIsMinimum = !lost.exact;
  result.dropped += static_cast<std::int64_t>(lost.count - lostInputSeen_);
  lostInputSeen_ = lost.count;
  taken->copyTo(result.events);
  taken->clear();
  {
    std::lock_guard guard(state.spareLock);
    if (!state.spare) state.spare = std::move(taken);
  }
  return result;
}

void MIDIEngine::connectSources(std::span<const midi::ObjectRef> sources) {
  const midi::ObjectRef input = refs().input;
  if (input == 0) return;

  std::unordered_set<midi::ObjectRef> wanted(sources.begin(), sources.end());
  std::vector<midi::ObjectRef> added;
  std::vector<midi::ObjectRef> removed;
  {
    std::lock_guard guard(state_->lock);
    for (auto source : wanted) {
      if (!state_->connectedSources.contains(source)) added.push_back(source);
    }
    for (auto source : state_->connectedSources) {
      if (!wanted.contains(source)) removed.push_back(source);
    }
    state_->connectedSources = std::move(wanted);
  }

  for (auto source : removed) services_.disconnectSource(input, source);
  std::vector<midi::ObjectRef> failed;
  for (auto source : added) {
    if (services_.connectSource(input, source, static_cast<std::uintptr_t>(source)) != midi::status::ok) {
      failed.push_back(source);
    }
  }
  if (!failed.empty()) {
    // Not connected, so the next call tries again.
    std::lock_guard guard(state_->lock);
    for (auto source : failed) state_->connectedSources.erase(source);
  }
}

void MIDIEngine::renameVirtualEndpoints(const std::string& sourceName, const std::string& destinationName) {
  const Refs current = refs();
  if (current.virtualSource != 0) {
    services_.setStringProperty(current.virtualSource, midi::StringProperty::name, sourceName);
  }
  if (current.virtualDestination != 0) {
    services_.setStringProperty(current.virtualDestination, midi::StringProperty::name, destinationName);
  }
}

// ---- Sending -------------------------------------------------------------------------

namespace {

// Adds the words message by message (time stamp 0 = now), each with the size
// its message type gives, capped at the words that remain.
midi::EventList buildList(std::span<std::uint32_t> buffer, std::span<const std::uint32_t> words) {
  midi::EventListBuilder builder(buffer, midi::Protocol::midi1);
  std::size_t i = 0;
  while (i < words.size()) {
    const std::size_t size = std::min(umpWordCount(words[i]), words.size() - i);
    if (!builder.add(0, words.subspan(i, size))) break;
    i += size;
  }
  return builder.list();
}

}  // namespace

midi::Status MIDIEngine::send(std::span<const std::uint32_t> words, OutputTarget target) {
  if (words.empty()) return midi::status::ok;
  std::shared_ptr<const Installed> installed;  // held, so its gates stay while we use one
  std::shared_ptr<DestinationGate> retired;
  DestinationGate* gate = nullptr;
  {
    std::lock_guard guard(state_->lock);
    installed = state_->installed;
    if (const auto found = installed->gates.find(target); found != installed->gates.end()) {
      gate = found->second.get();
    } else if (const auto left = state_->retiring.find(target); left != state_->retiring.end()) {
      // No longer routed to, but something may still wait there: ours go behind it.
      retired = left->second;
      gate = retired.get();
    }
  }
  if (gate == nullptr) return sendNow(words, target);
  // Korvane's own sends wait as another source's would (source 0: none of the
  // inputs); no batch owns their result.
  return gate->submit(0, 0, words, services_.hostTime()).status;
}

midi::Status MIDIEngine::sendNow(std::span<const std::uint32_t> words, OutputTarget target) {
  if (words.empty()) return midi::status::ok;
  const Refs current = refs();
  const bool toSource = target.kind == OutputTarget::Kind::ownVirtualSource;
  if (toSource ? current.virtualSource == 0 : current.output == 0) return invalidPort;

  auto deliver = [&](const midi::EventList& list) {
    return toSource ? services_.received(current.virtualSource, list)
                    : services_.send(current.output, target.endpoint, list);
  };

  // Word count × 8 + 340 bytes, on the stack up to 1,024 bytes.
  const std::size_t bufferWords = (words.size() * 8 + 340 + 3) / 4;
  constexpr std::size_t stackWords = 1024 / 4;
  if (bufferWords <= stackWords) {
    std::array<std::uint32_t, stackWords> buffer;
    return deliver(buildList(std::span(buffer).first(bufferWords), words));
  }

  // sendWithHeapList: a heap buffer, reused per thread so that steady traffic
  // allocates nothing (the receive thread's made ready with its scratch
  // lists); very large or nested sends get their own.
  Scratch* scratch = threadScratchIfAny();
  std::vector<std::uint32_t>& reused = scratch ? scratch->sendWords : otherThreadSend.words;
  bool& inUse = scratch ? scratch->sendInUse : otherThreadSend.inUse;
  if (!inUse && bufferWords <= maxReusedSendWords) {
    inUse = true;
    if (reused.size() < bufferWords) reused.resize(bufferWords);
    const midi::Status status = deliver(buildList(std::span(reused).first(bufferWords), words));
    inUse = false;
    return status;
  }
  std::vector<std::uint32_t> buffer(bufferWords);
  return deliver(buildList(buffer, words));
}

// ---- Receive thread ----------------------------------------------------------------------

void MIDIEngine::receiveFromInputPort(const midi::EventList& list, std::uintptr_t refCon) {
  handleEventList(list, static_cast<midi::ObjectRef>(refCon));
}

void MIDIEngine::receiveFromVirtualDestination(const midi::EventList& list) {
  handleEventList(list, refs().virtualDestination);
}

// Routes one incoming list: the route table of its source, this call's
// scratch lists, then each message captured and routed, one send per target,
// and what was captured recorded for the next drain. The short steps are
// inlined (always_inline): this runs for every list, and a call's fixed cost
// shows at one message a list; the routing loop stays a function of its own,
// which keeps it as fast as it was.
void MIDIEngine::handleEventList(const midi::EventList& list, midi::ObjectRef source) {
  const RouteSnapshot snapshot = takeRoutes(source);
  ScratchLease lease(*this);
  Scratch& scratch = lease.scratch();
  const midi::HostTime now = services_.hostTime();
  prepareTargets(scratch, snapshot.routes);
  captureAndRoute(list, source, snapshot.batch, now, snapshot.routes, scratch);
  // The check inline: a loss is rare, and this runs for every list.
  if (snapshot.routes && services_.inputLossesPassed() != state_->inputLossSeen.load(std::memory_order_relaxed))
    cutOnInputLoss(*snapshot.installed, now);
  sendRouted(scratch, source, snapshot.batch, now);
  record(scratch, source, snapshot.batch, now);
}

// The source's routes (none when bypassed) and this call's batch number. The
// table is held, so a new one installed meanwhile can't free it under us.
[[gnu::always_inline]] inline MIDIEngine::RouteSnapshot MIDIEngine::takeRoutes(midi::ObjectRef source) {
  RouteSnapshot snapshot;
  bool bypass = false;
  {
    std::lock_guard guard(state_->lock);
    snapshot.installed = state_->installed;
    bypass = state_->bypass;
    snapshot.batch = ++state_->batch;
    ++state_->receiving;
  }
  if (!bypass) {
    auto it = snapshot.installed->bySource.find(source);
    if (it != snapshot.installed->bySource.end() && !it->second.routes->empty()) snapshot.routes = &it->second;
  }
  return snapshot;
}

// Each route's outgoing list (one per target, with its gate) and clamped
// transpose, worked out once per call.
[[gnu::always_inline]] inline void MIDIEngine::prepareTargets(Scratch& scratch, const SourceRoutes* routes) {
  if (!routes) return;
  const std::size_t routeCount = routes->routes->size();
  scratch.routeSlots.resize(routeCount);
  for (std::size_t r = 0; r < routeCount; ++r) {
    const CompiledRoute& route = (*routes->routes)[r];
    std::size_t slot = 0;
    while (slot < scratch.outgoingUsed && !(scratch.outgoing[slot].target == route.target)) ++slot;
    if (slot == scratch.outgoingUsed) {
      if (slot == scratch.outgoing.size()) {
        // With room for the SysEx packets of a usual list, so that the first SysEx
        // after traffic without one finds it.
        scratch.outgoing.emplace_back().sysexAt.reserve(64);
      }
      Outgoing& out = scratch.outgoing[slot];
      out.target = route.target;
      out.gate = routes->gates[r];
      out.words.clear();
      out.sysexAt.clear();
      ++scratch.outgoingUsed;
    }
    scratch.routeSlots[r] = {static_cast<std::uint32_t>(slot), std::clamp(route.transpose, -128, 128)};
  }
}

// Walks the packets: each message is captured, then added to the outgoing
// list of every route that takes it, transformed as the route says.
void MIDIEngine::captureAndRoute(const midi::EventList& list, midi::ObjectRef source, std::uint64_t batch,
                                 midi::HostTime now, const SourceRoutes* routes, Scratch& scratch) {
  const RouteSet set{routes ? routes->routes->data() : nullptr, routes ? routes->routes->size() : 0,
                     scratch.routeSlots.data(), scratch.outgoing.data()};
  auto& captures = scratch.captures;
  for (const midi::EventPacketView packet : list) {
    const std::size_t count = packet.words.size();
    if (count == 0) continue;
    const midi::HostTime t = packet.timeStamp != 0 ? packet.timeStamp : now;
    const std::uint32_t* words = packet.words.data();
    std::size_t i = 0;
    while (i < count) {
      std::uint32_t word0 = words[i];
      const std::size_t size = umpWordCount(word0);
      if (i + size > count) break;
      const std::uint32_t type = word0 >> 28;
      if (type < 1 || type > 3) {
        i += size;
        continue;
      }
      // Data bytes carry seven bits. Masked once here, so the capture (and with it the
      // monitor) and every route read the same message: a velocity of 0x80 is 0 for all.
      word0 &= 0xFFFF7F7Fu;
      const std::uint32_t word1 = size > 1 ? words[i + 1] & 0x7F7F7F7Fu : 0;
      captures.push_back(CapturedEvent{t, source, word0, word1, batch});
      if (set.count != 0) {
        if (type == 3) {
          routeSysEx(set, word0, word1);
        } else if (type == 1) {
          routeSystem(set, word0);
        } else {
          routeChannelVoice(set, word0);
        }
      }
      i += size;
    }
  }
}

// Input lost (the MIDI service's queue overflowed) may hold pieces of a SysEx
// on its way out: before a list that comes after a loss is routed, every
// SysEx of an input that is open toward a destination or waits there
// unfinished is ended as cut, so that the pieces after the hole are left out
// instead of joining it. The loss counts where it lies among the lists (not
// when it was reported), so a SysEx that ended before it stays whole. Read
// once per call that routes; lock-free until a loss is passed.
void MIDIEngine::cutOnInputLoss(const Installed& installed, midi::HostTime now) {
  State& state = *state_;
  const std::uint64_t lost = services_.inputLossesPassed();
  std::uint64_t seen = state.inputLossSeen.load(std::memory_order_relaxed);
  if (lost == seen || !state.inputLossSeen.compare_exchange_strong(seen, lost, std::memory_order_relaxed)) return;
  static const std::function<bool(midi::ObjectRef)> anInput = [](midi::ObjectRef source) { return source != 0; };
  for (const auto& [target, gate] : installed.gates) gate->cutOpenSysEx(anInput, now);
}

// One send per target, through the target's gate; no lock is held.
[[gnu::always_inline]] inline void MIDIEngine::sendRouted(Scratch& scratch, midi::ObjectRef source,
                                                          std::uint64_t batch, midi::HostTime now) {
  for (std::size_t slot = 0; slot < scratch.outgoingUsed; ++slot) {
    auto& out = scratch.outgoing[slot];
    if (out.words.empty()) continue;
    const DestinationGate::Outcome outcome = out.gate->submit(source, batch, out.words, out.sysexAt, now);
    if (outcome.status != midi::status::ok) scratch.failures.emplace_back(out.target, outcome.status);
    if (outcome.held) scratch.held.push_back({out.target, outcome.sysexWentFirst, outcome.follows});
    out.words.clear();
    out.sysexAt.clear();
  }
}

// The captured messages go into the inbox (the oldest dropped at its cap),
// with the call's send failures, held copies and the source's activity;
// nothing but the call's end is recorded for a call that captured nothing.
[[gnu::always_inline]] inline void MIDIEngine::record(const Scratch& scratch, midi::ObjectRef source,
                                                      std::uint64_t batch, midi::HostTime now) {
  const auto& captures = scratch.captures;
  State& state = *state_;
  std::lock_guard guard(state.lock);
  --state.receiving;
  if (captures.empty()) return;
  if (!scratch.failures.empty()) {
    auto& failures = state.sendFailures[batch];
    for (const auto& [target, status] : scratch.failures) failures[target] = status;
  }
  for (const Scratch::Held& held : scratch.held) {
    // A batch held whole right after one held whole joins its range.
    HeldCopy* latest = held.follows ? latestRecord(held.target, false) : nullptr;
    if (latest != nullptr && !latest->sysexWentFirst && latest->last < batch) {
      latest->last = batch;
    } else {
      addRecord(HeldCopy{batch, batch, held.target, false, midi::status::ok, held.sysexWentFirst});
    }
  }
  CaptureRing& inbox = *state.inbox;
  const std::size_t total = inbox.size() + captures.size();
  if (total > inboxCap) {
    const std::size_t removed = std::min(inbox.size(), total - inboxCap);
    inbox.dropFront(removed);
    state.dropped += static_cast<std::int64_t>(removed);
  }
  inbox.append(captures.data(), captures.size());
  auto& activity = state.activity;
  auto seen = std::find_if(activity.begin(), activity.end(), [source](const auto& entry) { return entry.first == source; });
  if (seen != activity.end()) {
    seen->second = now;
  } else if (activity.size() < activityCap) {
    activity.emplace_back(source, now);
  }
}

}  // namespace korvane
