/*
 * An in-process implementation of MIDIServices. Devices, entities, endpoints, clients and ports
 * are records in one map under lock_, each keyed by a ref taken from a counter. Extra calls add
 * hardware-like objects, preset failure statuses and read back what was sent. A send to a
 * destination with a handler or a loopback bus is copied into a queue. That queue is drained on
 * the caller's thread by deliverPending or waitUntilDelivered, or by a delivery thread. Handlers
 * run with the lock released, and each client's inFlight count lets disposeClient wait for its
 * running callbacks. A pinnable host clock drives the drain of simulated cable buffers.
 */
#include "platform/midi/SimulatedMIDIServices.h"

#include "platform/midi/UniversalPacket.h"

#include <time.h>

#include <algorithm>
#include <array>

namespace korvane::midi {

namespace {

// The clients whose handlers run on this thread, innermost last, so that a
// client disposed from inside one of its own handlers doesn't wait for itself.
constexpr int maxNesting = 32;
thread_local std::array<ObjectRef, maxNesting> runningClients{};
thread_local int runningDepth = 0;

// Counts how many of this thread's enclosing handler calls belong to the client. Calls nested
// deeper than maxNesting aren't recorded, so they aren't counted here.
int ownDepth(ObjectRef client) {
  int depth = 0;
  for (int i = 0; i < std::min(runningDepth, maxNesting); ++i) depth += runningClients[static_cast<std::size_t>(i)] == client;
  return depth;
}

// Records the client for the length of one handler call. runningDepth still counts past
// maxNesting, so the destructor's decrement stays matched with this increment.
struct RunningScope {
  explicit RunningScope(ObjectRef client) {
    if (runningDepth < maxNesting) runningClients[static_cast<std::size_t>(runningDepth)] = client;
    ++runningDepth;
  }
  ~RunningScope() { --runningDepth; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;
};

// Flattens the packets into their message words only. Time stamps and packet headers are dropped
// from what is recorded.
void appendWords(std::vector<std::uint32_t>& into, const EventList& list) {
  for (auto packet : list) into.insert(into.end(), packet.words.begin(), packet.words.end());
}

}  // namespace

SimulatedMIDIServices::SimulatedMIDIServices() = default;

SimulatedMIDIServices::~SimulatedMIDIServices() { stopDeliveryThread(); }

// ---- Objects ----------------------------------------------------------------

ObjectRef SimulatedMIDIServices::addObject(Object object) {
  // Runs with lock_ held. Failure settings parked in pending_ under the ref this object is about
  // to get are moved into it, so a status can be set before the object exists.
  const ObjectRef ref = nextRef_++;
  const Kind kind = object.kind;
  if (auto it = pending_.find(ref); it != pending_.end()) {
    object.allGetsStatus = it->second.allGetsStatus;
    object.getStatus = std::move(it->second.getStatus);
    object.uniqueIDSetStatus = it->second.uniqueIDSetStatus;
    object.sendStatus = it->second.sendStatus;
    object.receivedStatus = it->second.receivedStatus;
    object.connectStatus = it->second.connectStatus;
    pending_.erase(it);
  }
  objects_.emplace(ref, std::move(object));
  // These lists keep creation order, which gives the indexes that source(), destination() and
  // clients() use.
  if (kind == Kind::source) sources_.push_back(ref);
  if (kind == Kind::destination) destinations_.push_back(ref);
  if (kind == Kind::client) clients_.push_back(ref);
  return ref;
}

// For a ref with no record yet, this returns a placeholder in pending_; addObject folds it in once
// that ref is handed out.
SimulatedMIDIServices::Object& SimulatedMIDIServices::settingsFor(ObjectRef ref) {
  if (auto it = objects_.find(ref); it != objects_.end()) return it->second;
  return pending_[ref];
}

// Hides disposed records and records of another kind. The const overload below returns any record,
// disposed clients included.
SimulatedMIDIServices::Object* SimulatedMIDIServices::find(ObjectRef ref, Kind kind) {
  auto it = objects_.find(ref);
  if (it == objects_.end() || it->second.kind != kind || it->second.disposed) return nullptr;
  return &it->second;
}

const SimulatedMIDIServices::Object* SimulatedMIDIServices::find(ObjectRef ref) const {
  auto it = objects_.find(ref);
  return it == objects_.end() ? nullptr : &it->second;
}

ObjectRef SimulatedMIDIServices::clientOf(ObjectRef ref) const {
  const Object* object = find(ref);
  if (!object) return 0;
  const Object* owner = find(object->owner);
  // Endpoints owned by an entity, and app endpoints with owner 0, have no client and give 0.
  return owner && owner->kind == Kind::client ? object->owner : 0;
}

// Skips 0 and any ID already held, including IDs set through setIntegerProperty. The check scans
// every object for each candidate.
std::int32_t SimulatedMIDIServices::nextUniqueID() {
  for (;;) {
    const std::int32_t candidate = nextUniqueID_++;
    if (candidate == 0) continue;
    bool taken = false;
    for (const auto& [ref, object] : objects_) taken = taken || object.uniqueID == candidate;
    if (!taken) return candidate;
  }
}

Status SimulatedMIDIServices::readStatus(const Object& object, Property property) const {
  // A blanket status set for all gets overrides any per-property status.
  if (object.allGetsStatus) return *object.allGetsStatus;
  auto it = object.getStatus.find(property);
  return it == object.getStatus.end() ? status::ok : it->second;
}

void SimulatedMIDIServices::removeLocked(ObjectRef ref) {
  std::erase(sources_, ref);
  std::erase(destinations_, ref);
  for (auto& [other, object] : objects_) {
    // The source's connections are dropped from every input port, so deliverFromSource stops
    // finding it.
    std::erase_if(object.connections, [ref](const Connection& c) { return c.source == ref; });
  }
  objects_.erase(ref);
}

ObjectRef SimulatedMIDIServices::addDevice(std::string name, std::string driverOwner) {
  std::lock_guard guard(lock_);
  Object object;
  object.kind = Kind::device;
  object.name = std::move(name);
  object.driverOwner = std::move(driverOwner);
  object.uniqueID = nextUniqueID();
  return addObject(std::move(object));
}

ObjectRef SimulatedMIDIServices::addEntity(ObjectRef device, std::string name) {
  std::lock_guard guard(lock_);
  Object object;
  object.kind = Kind::entity;
  object.owner = device;
  object.name = std::move(name);
  object.uniqueID = nextUniqueID();
  return addObject(std::move(object));
}

ObjectRef SimulatedMIDIServices::addEndpoint(Kind kind, NewEndpoint endpoint) {
  std::lock_guard guard(lock_);
  Object object;
  object.kind = kind;
  object.owner = endpoint.entity;
  object.name = std::move(endpoint.name);
  object.displayName = std::move(endpoint.displayName);
  // A uniqueID of 0 in the request means "assign the next free one".
  object.uniqueID = endpoint.uniqueID != 0 ? endpoint.uniqueID : nextUniqueID();
  return addObject(std::move(object));
}

ObjectRef SimulatedMIDIServices::addSource(NewEndpoint endpoint) { return addEndpoint(Kind::source, std::move(endpoint)); }

ObjectRef SimulatedMIDIServices::addDestination(NewEndpoint endpoint) {
  return addEndpoint(Kind::destination, std::move(endpoint));
}

ObjectRef SimulatedMIDIServices::addDeviceSource(std::string name, std::string driverOwner, std::int32_t uniqueID) {
  // Builds a device, an entity and a source, all with the same name. driverOwner queries on the
  // source then climb two owner steps to reach the device.
  const ObjectRef device = addDevice(name, std::move(driverOwner));
  const ObjectRef entity = addEntity(device, name);
  return addSource({std::move(name), std::nullopt, entity, uniqueID});
}

ObjectRef SimulatedMIDIServices::addCableDestination(std::string name, std::string driverOwner,
                                                     std::size_t bufferBytes) {
  const ObjectRef destination = addDeviceDestination(std::move(name), std::move(driverOwner));
  std::lock_guard guard(lock_);
  // Once the cable is set, isHardwarePort is true and send goes through takeOnCable instead of
  // queuing a delivery.
  if (Object* object = find(destination, Kind::destination)) object->cable = Object::Cable{bufferBytes, 0, 0, 0};
  return destination;
}

ObjectRef SimulatedMIDIServices::addDeviceDestination(std::string name, std::string driverOwner,
                                                      std::int32_t uniqueID) {
  const ObjectRef device = addDevice(name, std::move(driverOwner));
  const ObjectRef entity = addEntity(device, name);
  return addDestination({std::move(name), std::nullopt, entity, uniqueID});
}

ObjectRef SimulatedMIDIServices::addAppSource(std::string name, std::int32_t uniqueID) {
  return addSource({std::move(name), std::nullopt, 0, uniqueID});
}

ObjectRef SimulatedMIDIServices::addAppDestination(std::string name, std::int32_t uniqueID) {
  return addDestination({std::move(name), std::nullopt, 0, uniqueID});
}

SimulatedMIDIServices::LoopbackBus SimulatedMIDIServices::addLoopbackBus(std::string name,
                                                                         std::string driverOwner) {
  LoopbackBus bus;
  bus.device = addDevice(name, std::move(driverOwner));
  bus.entity = addEntity(bus.device, name);
  // The destination and the source share one entity. The link set below makes send re-enqueue
  // whatever reaches the destination as input from the source.
  bus.destination = addDestination({name, std::nullopt, bus.entity, 0});
  bus.source = addSource({std::move(name), std::nullopt, bus.entity, 0});
  std::lock_guard guard(lock_);
  objects_.at(bus.destination).loopbackSource = bus.source;
  return bus;
}

void SimulatedMIDIServices::removeEndpoint(ObjectRef endpoint) {
  std::lock_guard guard(lock_);
  removeLocked(endpoint);
}

void SimulatedMIDIServices::setPropertyGetStatus(ObjectRef object, std::optional<Status> status) {
  std::lock_guard guard(lock_);
  settingsFor(object).allGetsStatus = status;
}

void SimulatedMIDIServices::setPropertyGetStatus(ObjectRef object, Property property, std::optional<Status> status) {
  std::lock_guard guard(lock_);
  Object& settings = settingsFor(object);
  if (status) {
    settings.getStatus[property] = *status;
  } else {
    settings.getStatus.erase(property);
  }
}

void SimulatedMIDIServices::setUniqueIDSetStatus(ObjectRef object, std::optional<Status> status) {
  std::lock_guard guard(lock_);
  settingsFor(object).uniqueIDSetStatus = status;
}

void SimulatedMIDIServices::setCreateStatus(CreateStep step, Status status) {
  std::lock_guard guard(lock_);
  // The status stays in force for every later creation of that step until it is set back to ok.
  createStatus_[static_cast<int>(step)] = status;
}

std::string SimulatedMIDIServices::setupFailureReason() const {
  std::lock_guard guard(lock_);
  return setupFailureReason_;
}

void SimulatedMIDIServices::setSetupFailureReason(std::string reason) {
  std::lock_guard guard(lock_);
  setupFailureReason_ = std::move(reason);
}

void SimulatedMIDIServices::setSendStatus(ObjectRef destination, Status status) {
  std::lock_guard guard(lock_);
  // A non-ok send status makes send fail before anything is recorded or delivered.
  settingsFor(destination).sendStatus = status;
}

void SimulatedMIDIServices::setReceivedStatus(ObjectRef source, Status status) {
  std::lock_guard guard(lock_);
  settingsFor(source).receivedStatus = status;
}

void SimulatedMIDIServices::setConnectStatus(ObjectRef source, Status status) {
  std::lock_guard guard(lock_);
  settingsFor(source).connectStatus = status;
}

// ---- Handler calls ----------------------------------------------------------

void SimulatedMIDIServices::endCall(ObjectRef client) {
  // Runs with lock_ held after a handler returns. For a client disposed from inside its own
  // handler, the record is erased once its last call ends. notify_all wakes disposeClient and
  // waitUntilDelivered.
  if (auto it = objects_.find(client); it != objects_.end()) {
    --it->second.inFlight;
    if (it->second.disposed && it->second.inFlight == 0) objects_.erase(it);
  }
  idle_.notify_all();
}

// Under the lock, gathers one call for each connection from the source on every input port that
// has a handler. Each handler is held by shared_ptr, so removing a port mid-call doesn't free the
// handler being run. Returns the number of handler calls made; 0 means nobody listened, and the
// lock is then never released.
std::size_t SimulatedMIDIServices::deliverFromSource(std::unique_lock<std::mutex>& lock, ObjectRef source,
                                                     const EventList& list) {
  struct Call {
    std::shared_ptr<const InputReceiveHandler> handler;
    std::uintptr_t refCon;
    ObjectRef client;
  };
  // A few ports fit on the stack; more (rare) go to the heap.
  std::array<Call, 8> inline_;
  std::vector<Call> more;
  std::size_t count = 0;
  for (auto& [ref, object] : objects_) {
    if (object.kind != Kind::inputPort || !object.inputHandler) continue;
    for (const auto& connection : object.connections) {
      if (connection.source != source) continue;
      Call call{object.inputHandler, connection.refCon, object.owner};
      if (count < inline_.size()) {
        inline_[count] = std::move(call);
      } else {
        more.push_back(std::move(call));
      }
      ++count;
      // One increment per call, so a client with two connected ports has inFlight 2 until both
      // calls end.
      if (auto client = objects_.find(object.owner); client != objects_.end()) ++client->second.inFlight;
    }
  }
  if (count == 0) return 0;
  // Handlers run without the lock, so they can send, connect or dispose back into this service
  // without deadlocking.
  lock.unlock();
  for (std::size_t i = 0; i < count; ++i) {
    const Call& call = i < inline_.size() ? inline_[i] : more[i - inline_.size()];
    RunningScope scope(call.client);
    (*call.handler)(list, call.refCon);
  }
  lock.lock();
  for (std::size_t i = 0; i < count; ++i) {
    endCall(i < inline_.size() ? inline_[i].client : more[i - inline_.size()].client);
  }
  // Releases the handler references still held in the stack array; those in `more` go when it
  // leaves scope.
  for (auto& call : inline_) call.handler.reset();
  return count;
}

bool SimulatedMIDIServices::deliverToClientDestination(std::unique_lock<std::mutex>& lock, ObjectRef destination,
                                                       const EventList& list) {
  Object* object = find(destination, Kind::destination);
  // Returns false, delivering nothing, when the destination is gone or was created without a
  // handler.
  if (!object || !object->destinationHandler) return false;
  auto handler = object->destinationHandler;
  const ObjectRef client = object->owner;
  if (auto it = objects_.find(client); it != objects_.end()) ++it->second.inFlight;
  lock.unlock();
  {
    RunningScope scope(client);
    (*handler)(list);
  }
  lock.lock();
  endCall(client);
  return true;
}

void SimulatedMIDIServices::notify(NotificationID id, ObjectRef object) {
  std::vector<ObjectRef> live;
  {
    std::lock_guard guard(lock_);
    // A copy of the list, so that notifyClient can take the lock for each client. Handlers may
    // create or dispose clients during the loop; a disposed one is then skipped by find.
    live = clients_;
  }
  for (auto client : live) notifyClient(client, id, object);
}

void SimulatedMIDIServices::setAnnouncesOwnChanges(bool on) {
  std::lock_guard guard(lock_);
  announcesOwnChanges_ = on;
}

void SimulatedMIDIServices::announceOwn(ObjectRef client, NotificationID id, ObjectRef object) {
  {
    std::lock_guard guard(lock_);
    // When on, a client hears its own changes as the specific notification followed by
    // setupChanged with object 0.
    if (!announcesOwnChanges_) return;
  }
  notifyClient(client, id, object);
  notifyClient(client, NotificationID::setupChanged, 0);
}

void SimulatedMIDIServices::notifyClient(ObjectRef client, NotificationID id, ObjectRef object) {
  std::unique_lock lock(lock_);
  Object* record = find(client, Kind::client);
  if (!record || !record->notificationHandler) return;
  // The handler is copied so the call survives disposeClient resetting it meanwhile. The inFlight
  // count makes disposeClient wait for this call.
  auto handler = record->notificationHandler;
  ++record->inFlight;
  lock.unlock();
  {
    RunningScope scope(client);
    (*handler)(Notification{id, object});
  }
  lock.lock();
  endCall(client);
}

// ---- Incoming traffic -------------------------------------------------------

std::size_t SimulatedMIDIServices::deliver(ObjectRef source, const EventList& list) {
  // Delivers at once on the calling thread, bypassing the queue. inputLossesPassed inside the
  // handlers then reports the current loss count.
  std::unique_lock lock(lock_);
  return deliverFromSource(lock, source, list);
}

bool SimulatedMIDIServices::deliverToDestination(ObjectRef destination, const EventList& list) {
  std::unique_lock lock(lock_);
  return deliverToClientDestination(lock, destination, list);
}

void SimulatedMIDIServices::enqueue(bool toDestination, ObjectRef endpoint, const EventList& list) {
  Queued item;
  item.toDestination = toDestination;
  item.endpoint = endpoint;
  item.protocol = list.protocol();
  // The words are copied because the caller's storage may not outlive the call. The loss count
  // taken here is what inputLossesPassed reports during this item's delivery.
  item.storage.assign(list.storage().begin(), list.storage().end());
  item.packetCount = list.packetCount();
  item.lossesBefore = losses_.load(std::memory_order_relaxed);
  queue_.push_back(std::move(item));
  idle_.notify_all();
}

void SimulatedMIDIServices::post(ObjectRef source, const EventList& list) {
  std::lock_guard guard(lock_);
  enqueue(false, source, list);
}

void SimulatedMIDIServices::postToDestination(ObjectRef destination, const EventList& list) {
  std::lock_guard guard(lock_);
  enqueue(true, destination, list);
}

// A queued list was read before the losses that came after it was queued:
// while it is delivered, only those before it count as passed.
namespace {
// One frame per queued delivery on this thread, linked outward. Nested deliveries from different
// service instances each find their own frame.
struct QueuedDelivery {
  const SimulatedMIDIServices* service;
  std::uint64_t lossesBefore;
  const QueuedDelivery* outer;
};
thread_local const QueuedDelivery* queuedHere = nullptr;
}  // namespace

std::uint64_t SimulatedMIDIServices::inputLossesPassed() const {
  for (const QueuedDelivery* delivery = queuedHere; delivery != nullptr; delivery = delivery->outer) {
    if (delivery->service == this) return delivery->lossesBefore;
  }
  return losses_.load(std::memory_order_relaxed);
}

void SimulatedMIDIServices::deliverQueued(std::unique_lock<std::mutex>& lock, const Queued& item) {
  // Counts an item already popped from queue_ but still being delivered with the lock released, so
  // waitUntilDelivered doesn't return early.
  ++queueInFlight_;
  const EventList list(item.protocol, item.storage, item.packetCount);
  const QueuedDelivery delivery{this, item.lossesBefore, queuedHere};
  queuedHere = &delivery;
  if (item.toDestination) {
    deliverToClientDestination(lock, item.endpoint, list);
  } else {
    deliverFromSource(lock, item.endpoint, list);
  }
  queuedHere = delivery.outer;
  --queueInFlight_;
  idle_.notify_all();
}

// Keeps going until queue_ is empty, including items that handlers enqueued during delivery, such
// as a handler's send to a loopback bus. Returns how many items were delivered.
std::size_t SimulatedMIDIServices::deliverPending() {
  std::size_t delivered = 0;
  std::unique_lock lock(lock_);
  while (!queue_.empty()) {
    Queued item = std::move(queue_.front());
    queue_.pop_front();
    deliverQueued(lock, item);
    ++delivered;
  }
  return delivered;
}

void SimulatedMIDIServices::deliveryLoop() {
  std::unique_lock lock(lock_);
  for (;;) {
    idle_.wait(lock, [this] { return !threadRunning_ || !queue_.empty(); });
    // On stop, the loop exits even with items still queued; they stay in queue_ for
    // deliverPending.
    if (!threadRunning_) return;
    Queued item = std::move(queue_.front());
    queue_.pop_front();
    deliverQueued(lock, item);
  }
}

void SimulatedMIDIServices::startDeliveryThread() {
  std::lock_guard guard(lock_);
  // Calling this again while the thread runs does nothing.
  if (threadRunning_) return;
  threadRunning_ = true;
  deliveryThread_ = std::thread([this] { deliveryLoop(); });
}

void SimulatedMIDIServices::stopDeliveryThread() {
  {
    std::lock_guard guard(lock_);
    if (!threadRunning_) return;
    threadRunning_ = false;
    idle_.notify_all();
  }
  // Joins outside the lock, because the loop needs lock_ to see threadRunning_ and leave.
  deliveryThread_.join();
}

void SimulatedMIDIServices::waitUntilDelivered() {
  bool running;
  {
    std::lock_guard guard(lock_);
    running = threadRunning_;
  }
  // With no delivery thread, the queue is drained on this thread. Otherwise this waits until the
  // queue is empty and no item is mid-delivery, or until the thread is stopped.
  if (!running) {
    deliverPending();
    return;
  }
  std::unique_lock lock(lock_);
  idle_.wait(lock, [this] { return !threadRunning_ || (queue_.empty() && queueInFlight_ == 0); });
}

std::size_t SimulatedMIDIServices::pendingCount() const {
  std::lock_guard guard(lock_);
  return queue_.size();
}

// ---- Host clock ---------------------------------------------------------------

namespace {
HostTime monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return HostTime(now.tv_sec) * 1'000'000'000u + HostTime(now.tv_nsec);
}
}  // namespace

// While pinned, hostTime returns this value instead of the monotonic clock.
void SimulatedMIDIServices::pinHostTime(HostTime time) { pinnedTime_.store(time, std::memory_order_relaxed); }

void SimulatedMIDIServices::advanceHostTime(HostTime delta) {
  HostTime base = pinnedTime_.load(std::memory_order_relaxed);
  // Advancing an unpinned clock pins it: unpinned, with the real clock at T, advanceHostTime(5)
  // pins it at T + 5.
  if (base == unpinned) base = monotonicNow();
  pinnedTime_.store(base + delta, std::memory_order_relaxed);
}

void SimulatedMIDIServices::unpinHostTime() { pinnedTime_.store(unpinned, std::memory_order_relaxed); }

// Lock-free like the real clock: the model reads it once per ingested event.
HostTime SimulatedMIDIServices::hostTime() const {
  const HostTime pinned = pinnedTime_.load(std::memory_order_relaxed);
  return pinned != unpinned ? pinned : monotonicNow();
}

// A pinned clock jumps forward to `time` instead of sleeping, and is never moved back when it is
// already past `time`. The compare-exchange retries if another thread moved the pinned value
// meanwhile.
void SimulatedMIDIServices::sleepUntil(HostTime time) const {
  HostTime pinned = pinnedTime_.load(std::memory_order_relaxed);
  while (pinned != unpinned && pinned < time) {
    if (pinnedTime_.compare_exchange_weak(pinned, time, std::memory_order_relaxed)) return;
  }
  if (pinned == unpinned) MIDIServices::sleepUntil(time);
}

bool SimulatedMIDIServices::isHardwarePort(ObjectRef destination) {
  std::lock_guard guard(lock_);
  const Object* object = find(destination, Kind::destination);
  return object != nullptr && object->cable.has_value();
}

// ---- What happened --------------------------------------------------------------

std::size_t SimulatedMIDIServices::refusedCount(ObjectRef destination) const {
  std::lock_guard guard(lock_);
  const Object* object = find(destination);
  // Counts the messages takeOnCable refused because the buffer was full.
  return object != nullptr && object->cable ? object->cable->refused : 0;
}

std::vector<std::uint32_t> SimulatedMIDIServices::sentTo(ObjectRef destination) const {
  std::lock_guard guard(lock_);
  auto it = sentTo_.find(destination);
  // Words are recorded only while recording is on. They hold the messages without packet headers,
  // and only the messages a cable accepted.
  return it == sentTo_.end() ? std::vector<std::uint32_t>{} : it->second.words;
}

std::vector<std::uint32_t> SimulatedMIDIServices::sentFromSource(ObjectRef virtualSource) const {
  std::lock_guard guard(lock_);
  auto it = sentFrom_.find(virtualSource);
  return it == sentFrom_.end() ? std::vector<std::uint32_t>{} : it->second.words;
}

std::size_t SimulatedMIDIServices::sendCount(ObjectRef destination) const {
  std::lock_guard guard(lock_);
  auto it = sentTo_.find(destination);
  // Counts only successful sends. A send that fails on status is never counted, and on a cable a
  // send with any refused message isn't counted either.
  return it == sentTo_.end() ? 0 : it->second.calls;
}

std::size_t SimulatedMIDIServices::receivedCount(ObjectRef virtualSource) const {
  std::lock_guard guard(lock_);
  auto it = sentFrom_.find(virtualSource);
  return it == sentFrom_.end() ? 0 : it->second.calls;
}

std::size_t SimulatedMIDIServices::totalSendCalls() const {
  std::lock_guard guard(lock_);
  // Counts every call to send and to received, failing ones included.
  return totalSendCalls_;
}

void SimulatedMIDIServices::clearSent() {
  std::lock_guard guard(lock_);
  sentTo_.clear();
  sentFrom_.clear();
  totalSendCalls_ = 0;
}

void SimulatedMIDIServices::setRecordingSent(bool on) {
  std::lock_guard guard(lock_);
  recording_ = on;
}

std::vector<SimulatedMIDIServices::Connection> SimulatedMIDIServices::connections(ObjectRef inputPort) const {
  std::lock_guard guard(lock_);
  const Object* port = find(inputPort);
  if (!port) return {};
  auto result = port->connections;
  // Sorted by source ref, so the result doesn't depend on connection order.
  std::sort(result.begin(), result.end(), [](const Connection& a, const Connection& b) { return a.source < b.source; });
  return result;
}

bool SimulatedMIDIServices::isConnected(ObjectRef inputPort, ObjectRef source) const {
  std::lock_guard guard(lock_);
  const Object* port = find(inputPort);
  return port && std::any_of(port->connections.begin(), port->connections.end(),
                             [source](const Connection& c) { return c.source == source; });
}

std::size_t SimulatedMIDIServices::connectCalls() const {
  std::lock_guard guard(lock_);
  return connectCalls_;
}

std::size_t SimulatedMIDIServices::disconnectCalls() const {
  std::lock_guard guard(lock_);
  return disconnectCalls_;
}

bool SimulatedMIDIServices::exists(ObjectRef object) const {
  std::lock_guard guard(lock_);
  return find(object) != nullptr;
}

std::vector<ObjectRef> SimulatedMIDIServices::clients() const {
  std::lock_guard guard(lock_);
  return clients_;
}

std::string SimulatedMIDIServices::nameOf(ObjectRef object) const {
  std::lock_guard guard(lock_);
  const Object* record = find(object);
  return record ? record->name : std::string{};
}

std::int32_t SimulatedMIDIServices::uniqueIDOf(ObjectRef object) const {
  std::lock_guard guard(lock_);
  const Object* record = find(object);
  return record ? record->uniqueID : 0;
}

// ---- MIDIServices -----------------------------------------------------------------

Status SimulatedMIDIServices::createClient(std::string_view name, NotificationHandler onNotification,
                                           ObjectRef& client) {
  std::lock_guard guard(lock_);
  client = 0;
  // A preset failure leaves client at 0 and creates nothing.
  if (Status s = createStatus_[static_cast<int>(CreateStep::client)]; s != status::ok) return s;
  Object object;
  object.kind = Kind::client;
  object.name = std::string(name);
  object.uniqueID = nextUniqueID();
  if (onNotification) object.notificationHandler = std::make_shared<const NotificationHandler>(std::move(onNotification));
  client = addObject(std::move(object));
  return status::ok;
}

// Removes the client's ports and endpoints, together with their connections, takes it off clients_
// and drops its notification handler, so no new callback can start. It then waits until only this
// thread's own enclosing handler calls are left running. Example: dispose called from inside the
// client's own notification handler gives own = 1 and inFlight = 1, so the wait ends at once. The
// record is marked disposed, and endCall erases it when that handler returns.
Status SimulatedMIDIServices::disposeClient(ObjectRef client) {
  std::unique_lock lock(lock_);
  Object* record = find(client, Kind::client);
  if (!record) return status::invalidClient;
  std::vector<ObjectRef> owned;
  for (const auto& [ref, object] : objects_) {
    if (object.owner == client && ref != client) owned.push_back(ref);
  }
  for (auto ref : owned) removeLocked(ref);
  std::erase(clients_, client);
  // Stop the callbacks: nothing new starts (the ports and handler are gone),
  // then wait for the running ones, except those of this thread.
  record->notificationHandler.reset();
  const int own = ownDepth(client);
  idle_.wait(lock, [&] { return objects_.at(client).inFlight <= own; });
  if (own == 0) {
    objects_.erase(client);
  } else {
    objects_.at(client).disposed = true;
  }
  return status::ok;
}

// One object of a client: the chosen failure first, then the object, announced
// to its own client as the real sequencer does.
Status SimulatedMIDIServices::createOwned(ObjectRef client, CreateStep step, Object object, ObjectRef& ref) {
  std::unique_lock guard(lock_);
  ref = 0;
  // A preset failure takes precedence even over an unknown client.
  if (Status s = createStatus_[static_cast<int>(step)]; s != status::ok) return s;
  if (!find(client, Kind::client)) return status::invalidClient;
  object.owner = client;
  object.uniqueID = nextUniqueID();
  ref = addObject(std::move(object));
  // Announced after unlocking, because announceOwn takes the lock again and runs the client's
  // handler.
  guard.unlock();
  announceOwn(client, NotificationID::objectAdded, ref);
  return status::ok;
}

Status SimulatedMIDIServices::createInputPort(ObjectRef client, std::string_view name, Protocol,
                                              InputReceiveHandler onReceive, ObjectRef& port) {
  Object object;
  object.kind = Kind::inputPort;
  object.name = std::string(name);
  if (onReceive) object.inputHandler = std::make_shared<const InputReceiveHandler>(std::move(onReceive));
  return createOwned(client, CreateStep::inputPort, std::move(object), port);
}

Status SimulatedMIDIServices::createOutputPort(ObjectRef client, std::string_view name, ObjectRef& port) {
  Object object;
  object.kind = Kind::outputPort;
  object.name = std::string(name);
  return createOwned(client, CreateStep::outputPort, std::move(object), port);
}

Status SimulatedMIDIServices::createSource(ObjectRef client, std::string_view name, Protocol, ObjectRef& source) {
  Object object;
  object.kind = Kind::source;
  object.name = std::string(name);
  return createOwned(client, CreateStep::source, std::move(object), source);
}

Status SimulatedMIDIServices::createDestination(ObjectRef client, std::string_view name, Protocol,
                                                DestinationReceiveHandler onReceive, ObjectRef& destination) {
  Object object;
  object.kind = Kind::destination;
  object.name = std::string(name);
  if (onReceive) {
    object.destinationHandler = std::make_shared<const DestinationReceiveHandler>(std::move(onReceive));
  }
  return createOwned(client, CreateStep::destination, std::move(object), destination);
}

Status SimulatedMIDIServices::setIntegerProperty(ObjectRef object, IntegerProperty, std::int32_t value) {
  std::lock_guard guard(lock_);
  auto it = objects_.find(object);
  if (it == objects_.end()) return status::objectNotFound;
  // A preset set-status wins before the uniqueness check. Any record is found here, disposed ones
  // included.
  if (it->second.uniqueIDSetStatus) return *it->second.uniqueIDSetStatus;
  for (const auto& [ref, other] : objects_) {
    // The new ID is compared against every other object, so giving a source its device's ID fails
    // with idNotUnique.
    if (ref != object && other.uniqueID == value) return status::idNotUnique;
  }
  it->second.uniqueID = value;
  return status::ok;
}

Status SimulatedMIDIServices::getIntegerProperty(ObjectRef object, IntegerProperty, std::int32_t& value) {
  std::lock_guard guard(lock_);
  const Object* record = find(object);
  if (!record) return status::objectNotFound;
  if (Status s = readStatus(*record, Property::uniqueID); s != status::ok) return s;
  value = record->uniqueID;
  return status::ok;
}

Status SimulatedMIDIServices::getStringProperty(ObjectRef object, StringProperty property, std::string& value) {
  std::lock_guard guard(lock_);
  const Object* record = find(object);
  if (!record) return status::objectNotFound;
  switch (property) {
    case StringProperty::name:
      if (Status s = readStatus(*record, Property::name); s != status::ok) return s;
      value = record->name;
      return status::ok;
    case StringProperty::displayName:
      if (Status s = readStatus(*record, Property::displayName); s != status::ok) return s;
      // An object without a display name reports its name.
      value = record->displayName.value_or(record->name);
      return status::ok;
    case StringProperty::driverOwner: {
      if (Status s = readStatus(*record, Property::driverOwner); s != status::ok) return s;
      // Endpoints and entities inherit their device's driver owner.
      const Object* at = record;
      // At most two steps: endpoint to entity to device. An app endpoint with owner 0 reaches no
      // device and gives unknownProperty.
      for (int step = 0; at && at->kind != Kind::device && step < 2; ++step) at = find(at->owner);
      if (!at || at->kind != Kind::device) return status::unknownProperty;
      if (at != record) {
        // Asked through an endpoint or entity, a get failure preset on the device applies too.
        if (Status s = readStatus(*at, Property::driverOwner); s != status::ok) return s;
      }
      value = at->driverOwner;
      return status::ok;
    }
  }
  return status::unknownProperty;
}

Status SimulatedMIDIServices::setStringProperty(ObjectRef object, StringProperty property, std::string_view value) {
  std::unique_lock guard(lock_);
  auto it = objects_.find(object);
  if (it == objects_.end()) return status::objectNotFound;
  switch (property) {
    case StringProperty::name: {
      it->second.name = std::string(value);
      const ObjectRef client = clientOf(object);
      guard.unlock();
      // Only a name change is announced, and only to an owning client; display name and driver
      // owner changes notify nobody.
      if (client != 0) announceOwn(client, NotificationID::propertyChanged, object);
      return status::ok;
    }
    case StringProperty::displayName:
      it->second.displayName = std::string(value);
      return status::ok;
    case StringProperty::driverOwner:
      if (it->second.kind != Kind::device) return status::unknownProperty;
      it->second.driverOwner = std::string(value);
      return status::ok;
  }
  return status::unknownProperty;
}

std::size_t SimulatedMIDIServices::sourceCount() {
  std::lock_guard guard(lock_);
  return sources_.size();
}

ObjectRef SimulatedMIDIServices::source(std::size_t index) {
  std::lock_guard guard(lock_);
  return index < sources_.size() ? sources_[index] : 0;
}

std::size_t SimulatedMIDIServices::destinationCount() {
  std::lock_guard guard(lock_);
  return destinations_.size();
}

ObjectRef SimulatedMIDIServices::destination(std::size_t index) {
  std::lock_guard guard(lock_);
  return index < destinations_.size() ? destinations_[index] : 0;
}

Status SimulatedMIDIServices::endpointEntity(ObjectRef endpoint, ObjectRef& entity) {
  std::lock_guard guard(lock_);
  entity = 0;
  const Object* record = find(endpoint);
  // Only sources and destinations qualify. An endpoint without an entity, such as a client's
  // virtual one, gives ok with entity 0.
  if (!record || (record->kind != Kind::source && record->kind != Kind::destination)) return status::objectNotFound;
  const Object* owner = find(record->owner);
  if (owner && owner->kind == Kind::entity) entity = record->owner;
  return status::ok;
}

Status SimulatedMIDIServices::entityDevice(ObjectRef entity, ObjectRef& device) {
  std::lock_guard guard(lock_);
  device = 0;
  const Object* record = find(entity);
  if (!record || record->kind != Kind::entity) return status::objectNotFound;
  const Object* owner = find(record->owner);
  if (owner && owner->kind == Kind::device) device = record->owner;
  return status::ok;
}

Status SimulatedMIDIServices::connectSource(ObjectRef inputPort, ObjectRef source, std::uintptr_t refCon) {
  std::lock_guard guard(lock_);
  // Counted even when the call then fails.
  ++connectCalls_;
  Object* port = find(inputPort, Kind::inputPort);
  if (!port) return status::invalidPort;
  Object* endpoint = find(source, Kind::source);
  if (!endpoint) return status::objectNotFound;
  if (endpoint->connectStatus != status::ok) return endpoint->connectStatus;
  // Reconnecting an already connected source only replaces its refCon, so each source reaches a
  // port once.
  for (auto& connection : port->connections) {
    if (connection.source == source) {
      connection.refCon = refCon;
      return status::ok;
    }
  }
  port->connections.push_back({source, refCon});
  return status::ok;
}

Status SimulatedMIDIServices::disconnectSource(ObjectRef inputPort, ObjectRef source) {
  std::lock_guard guard(lock_);
  ++disconnectCalls_;
  Object* port = find(inputPort, Kind::inputPort);
  if (!port) return status::invalidPort;
  const auto removed =
      std::erase_if(port->connections, [source](const Connection& c) { return c.source == source; });
  // Disconnecting a source that isn't connected gives noConnection.
  return removed ? status::ok : status::noConnection;
}

Status SimulatedMIDIServices::send(ObjectRef outputPort, ObjectRef destination, const EventList& list) {
  std::lock_guard guard(lock_);
  // Counted before any check, so failing sends count too.
  ++totalSendCalls_;
  if (!find(outputPort, Kind::outputPort)) return status::invalidPort;
  Object* target = find(destination, Kind::destination);
  if (!target) return status::objectNotFound;
  if (target->sendStatus != status::ok) return target->sendStatus;
  auto it = sentTo_.find(destination);
  // The record is created on the first send that passes the checks, even when a cable then refuses
  // everything in it.
  if (it == sentTo_.end()) it = sentTo_.emplace(destination, Record{}).first;
  if (target->cable) {
    const Status result = takeOnCable(*target->cable, list, recording_ ? &it->second.words : nullptr);
    if (result == status::ok) ++it->second.calls;
    return result;
  }
  ++it->second.calls;
  if (recording_) appendWords(it->second.words, list);
  // A loopback destination turns the list into input from its paired source. Otherwise only a
  // client destination with a handler gets a queued delivery, and other destinations merely
  // record.
  if (target->loopbackSource != 0) {
    enqueue(false, target->loopbackSource, list);
  } else if (target->destinationHandler) {
    enqueue(true, destination, list);
  }
  return status::ok;
}

// The buffer first empties by what the cable carried since the last send.
Status SimulatedMIDIServices::takeOnCable(Object::Cable& cable, const EventList& list,
                                          std::vector<std::uint32_t>* taken) {
  const HostTime now = hostTime();
  if (now > cable.drainedAt) {
    // Whole bytes carried since drainedAt at the cable's rate.
    const HostTime carried = (now - cable.drainedAt) * cableBytesPerSecond / 1'000'000'000;
    if (carried >= cable.waiting) {
      cable.waiting = 0;
      cable.drainedAt = now;
    } else {
      cable.waiting -= static_cast<std::size_t>(carried);
      // drainedAt moves only by the time the whole carried bytes took, so a partial byte's time
      // carries over to the next send.
      cable.drainedAt += carried * 1'000'000'000 / cableBytesPerSecond;
    }
  }
  Status result = status::ok;
  for (const EventPacketView packet : list) {
    for (std::size_t i = 0; i < packet.words.size();) {
      // Each message is judged whole, sized from its first word. The min keeps a message whose
      // size runs past the packet's end within the packet.
      const std::size_t size = std::min(umpWordCount(packet.words[i]), packet.words.size() - i);
      const std::size_t bytes = cableBytes(packet.words[i]);
      // A message that would overflow the buffer is refused and counted, while later, smaller
      // messages may still fit. The send then reports sendFailed even though some messages were
      // taken.
      if (cable.waiting + bytes > cable.bufferBytes) {
        ++cable.refused;
        result = status::sendFailed;
      } else {
        cable.waiting += bytes;
        if (taken != nullptr) {
          taken->insert(taken->end(), packet.words.begin() + static_cast<std::ptrdiff_t>(i),
                        packet.words.begin() + static_cast<std::ptrdiff_t>(i + size));
        }
      }
      i += size;
    }
  }
  return result;
}

Status SimulatedMIDIServices::received(ObjectRef virtualSource, const EventList& list) {
  std::lock_guard guard(lock_);
  ++totalSendCalls_;
  Object* source = find(virtualSource, Kind::source);
  if (!source) return status::objectNotFound;
  // Only a client's own virtual sources can be fed; device and app sources give wrongEndpointType.
  if (clientOf(virtualSource) == 0) return status::wrongEndpointType;
  if (source->receivedStatus != status::ok) return source->receivedStatus;
  auto it = sentFrom_.find(virtualSource);
  if (it == sentFrom_.end()) it = sentFrom_.emplace(virtualSource, Record{}).first;
  ++it->second.calls;
  if (recording_) appendWords(it->second.words, list);
  bool listened = false;
  for (const auto& [ref, object] : objects_) {
    for (const auto& connection : object.connections) listened = listened || connection.source == virtualSource;
  }
  // With no input port connected, the list is recorded and counted but nothing is queued.
  if (listened) enqueue(false, virtualSource, list);
  return status::ok;
}

}  // namespace korvane::midi
