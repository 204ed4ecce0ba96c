#pragma once
// An in-process MIDI system behind the MIDIServices interface, for tests and
// benchmarks: scripted devices, entities and endpoints, other applications'
// ports, loopback buses, chosen failure statuses, notifications and incoming
// traffic on demand, a settable host clock and a record of everything sent.
//
// Thread-safe: one internal lock, never held while a handler runs.
// Incoming lists are delivered either synchronously on the calling thread
// (`deliver`, `deliverToDestination`, `deliverPending`) or on a delivery
// thread of the service's own (`startDeliveryThread` + `post...`).
// Words sent to a loopback bus destination, to one of a client's virtual
// destinations or through `received` to a connected virtual source are queued
// (as a real MIDI system would deliver them later) and delivered by
// `deliverPending` or the delivery thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/midi/MIDIServices.h"

namespace korvane::midi {

class SimulatedMIDIServices final : public MIDIServices {
 public:
  enum class CreateStep { client, inputPort, outputPort, source, destination };
  enum class Property { uniqueID, name, displayName, driverOwner };

  // A scripted endpoint. Leave `uniqueID` 0 to have one assigned; a
  // `displayName` that is absent reads as the name.
  struct NewEndpoint {
    std::string name;
    std::optional<std::string> displayName;
    ObjectRef entity = 0;  // 0 = no entity (another application's virtual port)
    std::int32_t uniqueID = 0;
  };

  struct LoopbackBus {
    ObjectRef device = 0;
    ObjectRef entity = 0;
    ObjectRef destination = 0;  // what is sent here...
    ObjectRef source = 0;       // ...comes back out of here
  };

  struct Connection {
    ObjectRef source = 0;
    std::uintptr_t refCon = 0;
    friend bool operator==(const Connection&, const Connection&) = default;
  };

  SimulatedMIDIServices();
  ~SimulatedMIDIServices() override;  // stops the delivery thread
  SimulatedMIDIServices(const SimulatedMIDIServices&) = delete;
  SimulatedMIDIServices& operator=(const SimulatedMIDIServices&) = delete;

  // ---- Scripting the system --------------------------------------------
  ObjectRef addDevice(std::string name, std::string driverOwner);
  ObjectRef addEntity(ObjectRef device, std::string name);
  ObjectRef addSource(NewEndpoint endpoint);
  ObjectRef addDestination(NewEndpoint endpoint);
  // A device with one entity and one source (and destination) on it.
  ObjectRef addDeviceSource(std::string name, std::string driverOwner, std::int32_t uniqueID = 0);
  ObjectRef addDeviceDestination(std::string name, std::string driverOwner, std::int32_t uniqueID = 0);
  // A hardware device's port behind a MIDI cable, like the kernel's raw MIDI
  // port: its buffer of `bufferBytes` empties at the cable's pace (by the
  // host clock), and an event that doesn't fit while it is full is refused
  // (the send fails with sendFailed, the event is not recorded as sent).
  ObjectRef addCableDestination(std::string name, std::string driverOwner, std::size_t bufferBytes = 4096);
  // Another application's virtual ports: no entity, so they list as virtual.
  ObjectRef addAppSource(std::string name, std::int32_t uniqueID = 0);
  ObjectRef addAppDestination(std::string name, std::int32_t uniqueID = 0);
  // A destination whose received words come back out of its paired source
  // (both on one entity of one device with the given driver owner), like the
  // kernel's "Midi Through" port.
  LoopbackBus addLoopbackBus(std::string name, std::string driverOwner = "alsa.seq.iac.loopback");
  // Removes an endpoint (device unplugged, other application quit); its
  // connections go with it.
  void removeEndpoint(ObjectRef endpoint);

  // These per-object settings may name a reference that doesn't exist yet
  // (references are handed out in order); they apply when it is created.
  // Every property get on the object fails with `status` (nullopt: readable again).
  void setPropertyGetStatus(ObjectRef object, std::optional<Status> status);
  // One property get on the object fails with `status` (nullopt: readable again).
  void setPropertyGetStatus(ObjectRef object, Property property, std::optional<Status> status);
  // Setting the object's unique ID returns `status` (nullopt: the normal rule).
  void setUniqueIDSetStatus(ObjectRef object, std::optional<Status> status);
  // The given create step fails with `status` (0: succeeds again).
  void setCreateStatus(CreateStep step, Status status);
  // Sends to that destination return `status` and deliver nothing (0: normal again).
  void setSendStatus(ObjectRef destination, Status status);
  // `received` on that virtual source returns `status` (0: normal again).
  void setReceivedStatus(ObjectRef source, Status status);
  // Connecting that source returns `status` and records nothing (0: normal again).
  void setConnectStatus(ObjectRef source, Status status);

  // ---- Notifications ----------------------------------------------------
  // On: like the ALSA sequencer, a client also hears about its own changes:
  // each port or virtual endpoint it creates raises objectAdded, each rename
  // of one propertyChanged, each followed by setupChanged (on the calling
  // thread, after the call's work is done). Off by default.
  void setAnnouncesOwnChanges(bool on);
  // Fires every live client's handler (or one client's) on the calling thread.
  void notify(NotificationID id, ObjectRef object = 0);
  void notifyClient(ObjectRef client, NotificationID id, ObjectRef object = 0);

  // ---- Incoming traffic -------------------------------------------------
  // Delivers a list from a source to every input port connected to it, on
  // the calling thread; returns the number of ports it reached.
  std::size_t deliver(ObjectRef source, const EventList& list);
  // Delivers to a client's virtual destination's handler on the calling
  // thread (another application sending to it); false when there is none.
  bool deliverToDestination(ObjectRef destination, const EventList& list);
  // Queue a copy for later delivery (`deliverPending` or the delivery thread).
  void post(ObjectRef source, const EventList& list);
  void postToDestination(ObjectRef destination, const EventList& list);
  // Delivers the queued lists on the calling thread; returns how many.
  std::size_t deliverPending();
  // The delivery thread drains the queue as soon as something is posted.
  void startDeliveryThread();
  void stopDeliveryThread();  // delivers nothing more; the queue is kept
  // Waits until the queue is empty and no queued list is being delivered.
  void waitUntilDelivered();
  std::size_t pendingCount() const;

  // ---- Host clock -------------------------------------------------------
  void pinHostTime(HostTime time);  // hostTime() returns this until unpinned
  void advanceHostTime(HostTime delta);
  void unpinHostTime();  // real CLOCK_MONOTONIC nanoseconds again

  // ---- What happened ----------------------------------------------------
  // The words sent to a destination (through any output port) / made to
  // leave a client's virtual source, in order, flattened over packets.
  std::vector<std::uint32_t> sentTo(ObjectRef destination) const;
  std::vector<std::uint32_t> sentFromSource(ObjectRef virtualSource) const;
  // Events a cable destination refused because its buffer was full.
  std::size_t refusedCount(ObjectRef destination) const;
  // Number of successful send / received calls for that target.
  std::size_t sendCount(ObjectRef destination) const;
  std::size_t receivedCount(ObjectRef virtualSource) const;
  std::size_t totalSendCalls() const;  // every send and received call, failed ones too
  void clearSent();
  // Off: sends are only counted (no allocation on the send path; benchmarks).
  void setRecordingSent(bool on);

  std::vector<Connection> connections(ObjectRef inputPort) const;  // in source order
  bool isConnected(ObjectRef inputPort, ObjectRef source) const;
  std::size_t connectCalls() const;
  std::size_t disconnectCalls() const;

  bool exists(ObjectRef object) const;
  std::vector<ObjectRef> clients() const;  // live clients, in creation order
  std::string nameOf(ObjectRef object) const;
  std::int32_t uniqueIDOf(ObjectRef object) const;

  // ---- MIDIServices -----------------------------------------------------
  Status createClient(std::string_view name, NotificationHandler onNotification, ObjectRef& client) override;
  Status disposeClient(ObjectRef client) override;
  Status createInputPort(ObjectRef client, std::string_view name, Protocol protocol, InputReceiveHandler onReceive,
                         ObjectRef& port) override;
  Status createOutputPort(ObjectRef client, std::string_view name, ObjectRef& port) override;
  Status createSource(ObjectRef client, std::string_view name, Protocol protocol, ObjectRef& source) override;
  Status createDestination(ObjectRef client, std::string_view name, Protocol protocol,
                           DestinationReceiveHandler onReceive, ObjectRef& destination) override;
  Status setIntegerProperty(ObjectRef object, IntegerProperty property, std::int32_t value) override;
  Status getIntegerProperty(ObjectRef object, IntegerProperty property, std::int32_t& value) override;
  Status getStringProperty(ObjectRef object, StringProperty property, std::string& value) override;
  Status setStringProperty(ObjectRef object, StringProperty property, std::string_view value) override;
  std::size_t sourceCount() override;
  ObjectRef source(std::size_t index) override;
  std::size_t destinationCount() override;
  ObjectRef destination(std::size_t index) override;
  Status endpointEntity(ObjectRef endpoint, ObjectRef& entity) override;
  Status entityDevice(ObjectRef entity, ObjectRef& device) override;
  Status connectSource(ObjectRef inputPort, ObjectRef source, std::uintptr_t refCon) override;
  Status disconnectSource(ObjectRef inputPort, ObjectRef source) override;
  Status send(ObjectRef outputPort, ObjectRef destination, const EventList& list) override;
  Status received(ObjectRef virtualSource, const EventList& list) override;
  HostTime hostTime() const override;
  // With the clock pinned, moves it on to `time` at once; else waits for it.
  void sleepUntil(HostTime time) const override;
  bool isHardwarePort(ObjectRef destination) override;
  LostInput lostInput() const override {
    return {lostInput_.load(std::memory_order_relaxed), knowsLostInput_.load(std::memory_order_relaxed)};
  }
  std::uint64_t inputLossesPassed() const override;
  std::string setupFailureReason() const override;
  // The reason the failing create steps (setCreateStatus) give.
  void setSetupFailureReason(std::string reason);
  // Behaves like a receive queue that overflowed and lost `count` events: counted
  // at once, and it lies after the lists queued so far (read before it) and
  // before every list delivered or queued from now on.
  void loseInput(std::uint64_t count) {
    lostInput_.fetch_add(count, std::memory_order_relaxed);
    losses_.fetch_add(1, std::memory_order_relaxed);
  }
  // Off: like a system that doesn't say how many events a loss took.
  void setKnowsLostInputCount(bool on) { knowsLostInput_.store(on, std::memory_order_relaxed); }

 private:
  enum class Kind { client, inputPort, outputPort, device, entity, source, destination };

  struct Object {
    Kind kind = Kind::device;
    ObjectRef owner = 0;  // client of a port or virtual endpoint; device of an entity; entity of an endpoint
    std::string name;
    std::optional<std::string> displayName;
    std::string driverOwner;  // devices
    std::int32_t uniqueID = 0;
    std::optional<Status> allGetsStatus;
    std::map<Property, Status> getStatus;
    std::optional<Status> uniqueIDSetStatus;
    Status sendStatus = 0;      // destinations
    Status receivedStatus = 0;  // sources
    Status connectStatus = 0;   // sources
    ObjectRef loopbackSource = 0;  // destination of a loopback bus
    struct Cable {  // destination behind a MIDI cable
      std::size_t bufferBytes = 0;
      std::size_t waiting = 0;  // bytes in the buffer at `drainedAt`
      HostTime drainedAt = 0;
      std::size_t refused = 0;
    };
    std::optional<Cable> cable;
    std::shared_ptr<const NotificationHandler> notificationHandler;     // clients
    std::shared_ptr<const InputReceiveHandler> inputHandler;            // input ports
    std::shared_ptr<const DestinationReceiveHandler> destinationHandler;  // client destinations
    std::vector<Connection> connections;  // input ports
    int inFlight = 0;  // clients: handler calls running
    bool disposed = false;  // clients disposed from inside their own handler, erased when it returns
  };

  struct Queued {
    bool toDestination = false;
    ObjectRef endpoint = 0;
    Protocol protocol = Protocol::midi1;
    std::vector<std::uint32_t> storage;
    std::uint32_t packetCount = 0;
    std::uint64_t lossesBefore = 0;  // the losses of input when it was queued
  };

  struct Record {
    std::vector<std::uint32_t> words;
    std::size_t calls = 0;
  };

  // Everything below is guarded by lock_.
  ObjectRef addObject(Object object);
  ObjectRef addEndpoint(Kind kind, NewEndpoint endpoint);
  Status createOwned(ObjectRef client, CreateStep step, Object object, ObjectRef& ref);
  Object* find(ObjectRef ref, Kind kind);
  const Object* find(ObjectRef ref) const;
  ObjectRef clientOf(ObjectRef ref) const;  // owning client of a port or endpoint, 0 when none
  Status readStatus(const Object& object, Property property) const;
  std::int32_t nextUniqueID();
  void enqueue(bool toDestination, ObjectRef endpoint, const EventList& list);
  void removeLocked(ObjectRef ref);
  // Adds the words of the list that the cable's buffer takes now to `taken` (if
  // given), in order; counts those refused.
  Status takeOnCable(Object::Cable& cable, const EventList& list, std::vector<std::uint32_t>* taken);
  // Outside the lock: the own-change announcement, when switched on.
  void announceOwn(ObjectRef client, NotificationID id, ObjectRef object);

  // Runs handlers outside the lock, tracking in-flight calls per client.
  class Delivery;
  std::size_t deliverFromSource(std::unique_lock<std::mutex>& lock, ObjectRef source, const EventList& list);
  bool deliverToClientDestination(std::unique_lock<std::mutex>& lock, ObjectRef destination, const EventList& list);
  void endCall(ObjectRef client);
  void deliverQueued(std::unique_lock<std::mutex>& lock, const Queued& item);
  void deliveryLoop();

  mutable std::mutex lock_;
  std::condition_variable idle_;  // in-flight counts and the queue
  std::unordered_map<ObjectRef, Object> objects_;
  std::unordered_map<ObjectRef, Object> pending_;  // settings for references not yet handed out
  Object& settingsFor(ObjectRef ref);
  std::vector<ObjectRef> sources_;
  std::vector<ObjectRef> destinations_;
  std::vector<ObjectRef> clients_;
  ObjectRef nextRef_ = 0x1000;
  std::int32_t nextUniqueID_ = 0x2E5C0000;
  Status createStatus_[5] = {0, 0, 0, 0, 0};
  std::string setupFailureReason_;
  std::unordered_map<ObjectRef, Record> sentTo_;
  std::unordered_map<ObjectRef, Record> sentFrom_;
  bool recording_ = true;
  std::size_t totalSendCalls_ = 0;
  std::size_t connectCalls_ = 0;
  std::size_t disconnectCalls_ = 0;
  static constexpr HostTime unpinned = ~HostTime{0};
  // Mutable: a pinned clock moves on when a caller sleeps.
  mutable std::atomic<HostTime> pinnedTime_{unpinned};
  std::atomic<std::uint64_t> lostInput_{0};
  std::atomic<bool> knowsLostInput_{true};
  std::atomic<std::uint64_t> losses_{0};
  std::deque<Queued> queue_;
  int queueInFlight_ = 0;
  bool threadRunning_ = false;
  bool announcesOwnChanges_ = false;
  std::thread deliveryThread_;
};

}  // namespace korvane::midi
