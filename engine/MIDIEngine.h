#pragma once
// The one object that touches MIDI traffic in real time: it routes incoming
// messages through the compiled route table on the receive thread, captures
// them into a bounded inbox, and hands them to the model's tick on drain.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "engine/MessageModel.h"
#include "platform/midi/MIDIServices.h"
#include "platform/midi/PriorityInheritingMutex.h"

namespace korvane {

struct OutputTarget {
  enum class Kind : std::uint8_t { endpoint, ownVirtualSource };
  Kind kind = Kind::endpoint;
  midi::ObjectRef endpoint = 0;  // meaningful for Kind::endpoint only

  static OutputTarget toEndpoint(midi::ObjectRef ref) { return {Kind::endpoint, ref}; }
  static OutputTarget ownVirtualSource() { return {Kind::ownVirtualSource, 0}; }

  friend bool operator==(const OutputTarget& a, const OutputTarget& b) {
    return a.kind == b.kind && (a.kind == Kind::ownVirtualSource || a.endpoint == b.endpoint);
  }
};

}  // namespace korvane

namespace std {
template <>
struct hash<korvane::OutputTarget> {
  std::size_t operator()(const korvane::OutputTarget& target) const noexcept {
    return target.kind == korvane::OutputTarget::Kind::ownVirtualSource ? 0x9e3779b9u
                                                                          : std::hash<std::uint32_t>{}(target.endpoint);
  }
};
}  // namespace std

namespace korvane {

struct CompiledRoute {
  OutputTarget target;
  std::optional<std::uint8_t> channelIn;   // 0-based; absent = every channel
  std::optional<std::uint8_t> channelOut;  // 0-based; absent = keep the channel
  MessageTypeSet types = MessageTypeSet::defaultRoute();
  int transpose = 0;
  float velocityScale = 1.0f;

  friend bool operator==(const CompiledRoute&, const CompiledRoute&) = default;
};

struct RouteTable {
  std::unordered_map<midi::ObjectRef, std::vector<CompiledRoute>> bySource;

  std::unordered_set<OutputTarget> allTargets() const;
  friend bool operator==(const RouteTable&, const RouteTable&) = default;
};

struct CapturedEvent {
  midi::HostTime hostTime = 0;
  midi::ObjectRef source = 0;
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
  std::uint64_t batch = 0;

  friend bool operator==(const CapturedEvent&, const CapturedEvent&) = default;
};

using SendFailures = std::unordered_map<std::uint64_t, std::unordered_map<OutputTarget, midi::Status>>;

// Routed copies to one target that waited behind another source's SysEx
// (DestinationGate), for the batches `first` to `last`. Recorded with their
// batches' events (not settled): each of those batches that routed there held
// its copy, all of its messages but the real-time ones (which pass at once)
// and, with `sysexWentFirst` (one batch), but its first SysEx, which went out
// before the rest was held. Recorded again when they went out, failed or were
// dropped (settled, with their status): every copy of those batches still
// held. The settled record may come drains before the other while that
// receive call is still under way (see DrainResult::recordedThrough), or a
// drain after its copies went when the drain before had no room left for it.
struct HeldCopy {
  std::uint64_t first = 0, last = 0;
  OutputTarget target;
  bool settled = false;
  midi::Status status = midi::status::ok;
  bool sysexWentFirst = false;

  friend bool operator==(const HeldCopy&, const HeldCopy&) = default;
};

struct DrainResult {
  std::vector<CapturedEvent> events;
  std::int64_t dropped = 0;
  // The MIDI service's count of lost input holds losses of unknown size,
  // one each, so the dropped count is only a minimum.
  bool droppedIsMinimum = false;
  std::unordered_map<midi::ObjectRef, midi::HostTime> activity;
  SendFailures sendFailures;
  std::vector<HeldCopy> heldCopies;  // in the order they happened
  // Every receive call up to this batch has recorded its events and held copies.
  std::uint64_t recordedThrough = 0;
};

// A failed step of engine start-up.
struct MIDIEngineError {
  std::string operation;  // e.g. "create the MIDI client"
  midi::Status status = 0;
  std::string reason = {};  // the system's reason in words, when it gave one

  // "Couldn't <operation> (MIDI error <status>)." and, on a line of its own, the reason.
  std::string errorDescription() const;
  friend bool operator==(const MIDIEngineError&, const MIDIEngineError&) = default;
};

struct EngineStartConfig {
  std::string sourceName;       // virtual source, "Korvane Out" by default
  std::string destinationName;  // virtual destination, "Korvane In" by default
  std::int32_t storedSourceID = 0;
  std::int32_t storedDestinationID = 0;
  // Called (on any thread) for setup changed, object added, removed, property changed.
  std::function<void()> onSetupChange;
};

struct EngineStartIDs {
  std::int32_t sourceID = 0;
  std::int32_t destinationID = 0;
  friend bool operator==(const EngineStartIDs&, const EngineStartIDs&) = default;
};

// Forwards the setup-change notifications (1 to 4) to the handler; ignores the rest.
void handleNotification(const midi::Notification& notification, const std::function<void()>& handler);

class MIDIEngine {
 public:
  static constexpr std::size_t inboxCap = 50'000;
  // Held copy records between two drains at most (reserved up front). A
  // record takes a range of batches, so only a change of status or of which
  // batches wait starts a new one; a gate keeps the results it can't record
  // and sends nothing more held until a drain has made room.
  static constexpr std::size_t heldCopiesCap = 16'384;
  // Quitting waits this long at most for hardware ports to take what waits
  // for them at their cables' pace (a few thousand notes take a few seconds).
  static constexpr midi::HostTime quitAllowance = 5'000'000'000;

  struct Refs {
    midi::ObjectRef client = 0;
    midi::ObjectRef input = 0;
    midi::ObjectRef output = 0;
    midi::ObjectRef virtualSource = 0;
    midi::ObjectRef virtualDestination = 0;
  };

  explicit MIDIEngine(midi::MIDIServices& services);
  // Sends what waits for each destination (a SysEx left open ended as cut),
  // then disposes the client, so no callback outlives the engine.
  ~MIDIEngine();
  MIDIEngine(const MIDIEngine&) = delete;
  MIDIEngine& operator=(const MIDIEngine&) = delete;

  // Start-up: client "Korvane", ports "Input" and "Output", the virtual source
  // and destination, then the stored unique IDs. Runs once, on the main thread.
  std::variant<EngineStartIDs, MIDIEngineError> start(const EngineStartConfig& config);

  // Main thread.
  void installRoutes(std::shared_ptr<const RouteTable> routes, bool bypass);
  DrainResult drain();
  void connectSources(std::span<const midi::ObjectRef> sources);
  void renameVirtualEndpoints(const std::string& sourceName, const std::string& destinationName);
  Refs refs() const;

  // Main thread and receive thread. To a destination with a gate (routed to,
  // or no longer routed to but with messages still waiting there) while
  // another source's SysEx is on its way there or messages wait, the words
  // wait behind them (see DestinationGate) and the call returns at once.
  midi::Status send(std::span<const std::uint32_t> words, OutputTarget target);

  // Main thread: destinations that keep a gate (those routed to, and those
  // no longer routed to whose gate still holds or sends something).
  std::size_t gateCount() const;

  // Receive thread.
  void handleEventList(const midi::EventList& list, midi::ObjectRef source);
  void receiveFromInputPort(const midi::EventList& list, std::uintptr_t refCon);
  void receiveFromVirtualDestination(const midi::EventList& list);

  midi::MIDIServices& services() { return services_; }

 private:
  struct State;
  struct Installed;
  struct SourceRoutes;
  struct Scratch;
  // The thread's scratch lists for one receive call, or lists of its own for a nested call.
  class ScratchLease {
   public:
    explicit ScratchLease(MIDIEngine& engine);
    ~ScratchLease();
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Scratch& scratch() { return *scratch_; }

   private:
    Scratch* scratch_ = nullptr;
    std::unique_ptr<Scratch> nested_;
  };
  struct RouteSnapshot {
    std::shared_ptr<const Installed> installed;
    const SourceRoutes* routes = nullptr;  // none: nothing to route
    std::uint64_t batch = 0;
  };

  // The steps of handleEventList, in order.
  RouteSnapshot takeRoutes(midi::ObjectRef source);
  static void prepareTargets(Scratch& scratch, const SourceRoutes* routes);
  static void captureAndRoute(const midi::EventList& list, midi::ObjectRef source, std::uint64_t batch,
                              midi::HostTime now, const SourceRoutes* routes, Scratch& scratch);
  void sendRouted(Scratch& scratch, midi::ObjectRef source, std::uint64_t batch, midi::HostTime now);
  void record(const Scratch& scratch, midi::ObjectRef source, std::uint64_t batch, midi::HostTime now);
  void cutOnInputLoss(const Installed& installed, midi::HostTime now);
  void cutUnrouted(bool bypass);
  void closeGates();

  // Sends without a gate: the list built, then to the service.
  midi::Status sendNow(std::span<const std::uint32_t> words, OutputTarget target);
  // A gate's report: how a range of batches' held copies went (any thread).
  // `follows`: nothing held there was passed over since its last report.
  // False when there was no room to record it.
  bool settleHeld(OutputTarget target, std::uint64_t first, std::uint64_t last, midi::Status status, bool follows);
  HeldCopy* latestRecord(const OutputTarget& target, bool settled);
  bool addRecord(const HeldCopy& record);
  void tickGates(DrainResult& result);
  std::shared_ptr<const Installed> install(std::shared_ptr<const RouteTable> routes,
                                           const std::unordered_set<OutputTarget>& targets);

  // The calling thread's scratch lists: the one made with the engine for the
  // first thread that routes (the receive thread), made anew for any other.
  Scratch& threadScratch();
  Scratch* threadScratchIfAny();
  void adoptScratch();

  midi::MIDIServices& services_;
  std::unique_ptr<State> state_;  // guarded by its own lock
  const std::uint64_t id_;           // tells this engine's scratch lists from another's
  std::uint64_t lostInputSeen_ = 0;  // main thread only (drain)
  mutable midi::PriorityInheritingMutex refsLock_;
  Refs refs_;
};

}  // namespace korvane
