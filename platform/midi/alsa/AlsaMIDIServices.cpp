/*
 * Implements the MIDI services over the ALSA sequencer with one client: createClient opens the
 * handle, hands it to sender_, adds a private announcement port and starts receiver_, and
 * disposeClient undoes this in reverse. Every object is named by a reference from refFor, an index
 * plus one into objects_ that never changes, so objectFor needs no lock. Other programs' ports are
 * read by refreshEndpoints into an immutable Listing that is swapped in under tableLock_, while
 * our own ports live in ownPorts_ and are read live. The receive thread calls announced for system
 * announcements and take for incoming lists; connections_ maps each subscribed source address to
 * its refCon.
 */
#include "platform/midi/alsa/AlsaMIDIServices.h"

#include "platform/midi/alsa/AlsaFailureReason.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>

namespace korvane::midi::alsa {

namespace {

// Given only to the virtual sources and destinations; the private ports keep
// SND_SEQ_PORT_TYPE_APPLICATION alone.
constexpr unsigned publicType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE | SND_SEQ_PORT_TYPE_APPLICATION;

// Yields the file's first line without its line end, or an empty string when it can't be opened or
// is empty; callers take empty to mean the fact is absent.
std::string readLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (file) std::getline(file, line);
  return line;
}

}  // namespace

AlsaMIDIServices::AlsaMIDIServices() = default;

// Disposing here stops the receive thread before the handle is closed, so no handler runs on a
// dead service.
AlsaMIDIServices::~AlsaMIDIServices() {
  if (clientRef_ != 0) disposeClient(clientRef_);
}

HostTime AlsaMIDIServices::hostTime() const { return monotonicHostTime(); }

// Each key (kind, client, port, direction) gets one reference for the service's life; a repeat
// returns the stored one. The reference is the objects_ index plus one, so the first object, at
// index 0, is ref 1 and 0 is left to mean "none". It is also 0 when objects_ refuses the append,
// and then nothing is recorded for the key.
ObjectRef AlsaMIDIServices::refFor(Kind kind, int client, int port, Direction direction) {
  const auto key = std::make_tuple(static_cast<int>(kind), client, port, static_cast<int>(direction));
  std::lock_guard lock(registryLock_);
  if (auto found = refByKey_.find(key); found != refByKey_.end()) return found->second;
  std::size_t index = 0;
  if (!objects_.append(Object{kind, client, port, direction}, index)) return 0;
  const ObjectRef ref = static_cast<ObjectRef>(index + 1);
  refByKey_.emplace(key, ref);
  return ref;
}

// The inverse of refFor: ref 1 looks up index 0, and ref 0 is never looked up.
const AlsaMIDIServices::Object* AlsaMIDIServices::objectFor(ObjectRef ref) const {
  return ref == 0 ? nullptr : objects_.find(ref - 1);
}

// The copy of the pointer keeps that listing alive for the caller even after a refresh swaps in a
// new one.
std::shared_ptr<const AlsaMIDIServices::Listing> AlsaMIDIServices::listing() {
  std::lock_guard lock(tableLock_);
  return listing_;
}

// Taken under refreshLock_, the lock readPorts runs under, so the hook can't change in the middle
// of a listing.
void AlsaMIDIServices::setListingHook(const std::function<void()>* onListing) {
  std::lock_guard lock(refreshLock_);
  listingHook_ = onListing;
}

void AlsaMIDIServices::setSendChunkHook(const std::function<void()>* onSendChunk) {
  sender_.setChunkHook(onSendChunk);
}

// Refused with invalidClient while a client is open. When the open fails, the reason is kept in
// setupFailure_ and nothing is set up. The pool and buffer sizes are set before the handle goes to
// sender_ and receiver_, and so before any read.
Status AlsaMIDIServices::createClient(std::string_view name, NotificationHandler onNotification, ObjectRef& client) {
  client = 0;
  if (seq_ != nullptr) return status::invalidClient;  // one client per service
  snd_seq_t* seq = nullptr;
  if (const int opened = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK); opened < 0) {
    setupFailure_ = sequencerOpenFailureReason(opened);
    return status::serviceUnavailable;
  }
  const std::string clientName(name);
  snd_seq_set_client_name(seq, clientName.c_str());
  // The default input pool of 200 events overflows under bursts; every
  // overflow loses the whole queue, so take the kernel's maximum.
  snd_seq_set_client_pool_input(seq, inputPoolEvents);
  snd_seq_set_input_buffer_size(seq, AlsaReceiver::inputBufferBytes);
  seq_ = seq;
  // Used later to tell our own ports from other programs' in listings, lookups and renames.
  clientNumber_ = snd_seq_client_id(seq);
  sender_.open(seq, clientNumber_);
  onNotification_ = std::move(onNotification);

  // The private announcement listener.
  const int announcePort = snd_seq_create_simple_port(seq, "Announcements",
                                                      SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                      SND_SEQ_PORT_TYPE_APPLICATION);
  // Without an announcement port the client still works, but no announcements arrive and no echo
  // is sent.
  if (announcePort >= 0) {
    // Subscribes the port to the system announce port, whose events reach announced through the
    // receive thread.
    snd_seq_connect_from(seq, announcePort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    auto own = std::make_unique<OwnPort>();
    own->kind = Kind::announcePort;
    own->port = announcePort;
    // A destination reference for the announcement port. It has no name, and its uniqueID stays
    // unset.
    own->ref = refFor(Kind::announcePort, clientNumber_, announcePort, Direction::destination);
    std::lock_guard lock(tableLock_);
    ownPorts_.emplace(announcePort, std::move(own));
  }
  // The client's own reference uses port -1. disposeClient compares against it, so a ref from
  // another call is refused.
  clientRef_ = refFor(Kind::client, clientNumber_, -1, Direction::source);
  receiver_.start(seq, clientNumber_);  // the pool was made anew when it was sized, with its counts at 0
  if (announcePort >= 0) {
    // An event to ourselves, read at once: the receive thread's first read,
    // which readies the library's input buffer (AlsaReceiver), comes now
    // rather than in the middle of the first burst.
    snd_seq_event_t echo;
    snd_seq_ev_clear(&echo);
    echo.type = SND_SEQ_EVENT_ECHO;
    snd_seq_ev_set_source(&echo, static_cast<unsigned char>(announcePort));
    snd_seq_ev_set_dest(&echo, static_cast<unsigned char>(clientNumber_), static_cast<unsigned char>(announcePort));
    snd_seq_ev_set_direct(&echo);
    // Sent through sender_, which holds the handle, rather than through seq directly.
    sender_.withHandle([&](snd_seq_t* handle) { snd_seq_event_output_direct(handle, &echo); });
  }
  client = clientRef_;
  return status::ok;
}

// The order matters: the receive thread stops before the handle sender_ gives back is closed, and
// before the port tables that take reads are cleared. References in objects_ and refByKey_ are
// left as they are.
Status AlsaMIDIServices::disposeClient(ObjectRef client) {
  if (client == 0 || client != clientRef_) return status::invalidClient;
  receiver_.stop();
  snd_seq_close(sender_.close());
  seq_ = nullptr;
  std::lock_guard lock(tableLock_);
  ownPorts_.clear();
  connections_.clear();
  clientRef_ = 0;
  clientNumber_ = -1;
  return status::ok;
}

// The kind decides the capabilities. Input and output ports are NO_EXPORT, so buildListing skips
// them. Virtual ports get the SUBS capabilities, so other programs can subscribe and they are
// listed. Any other kind is refused with invalidPort, and invalidClient comes back when
// sender_.withHandle reports the function was not run.
Status AlsaMIDIServices::createOwnPort(ObjectRef client, Kind kind, std::string_view name,
                                       InputReceiveHandler onInput, DestinationReceiveHandler onDestination,
                                       ObjectRef& ref) {
  ref = 0;
  if (client == 0 || client != clientRef_ || seq_ == nullptr) return status::invalidClient;
  unsigned caps = 0;
  unsigned type = SND_SEQ_PORT_TYPE_APPLICATION;
  switch (kind) {
    case Kind::inputPort: caps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT; break;
    case Kind::outputPort: caps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT; break;
    case Kind::virtualSource: caps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ; type = publicType; break;
    case Kind::virtualDestination: caps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE; type = publicType; break;
    default: return status::invalidPort;
  }
  const std::string portName(name);
  int port = -1;
  if (!sender_.withHandle([&](snd_seq_t* seq) { port = snd_seq_create_simple_port(seq, portName.c_str(), caps, type); }))
    return status::invalidClient;
  if (port < 0) return statusFromErrno(port);
  auto own = std::make_unique<OwnPort>();
  own->kind = kind;
  own->port = port;
  own->name = portName;
  own->onInput = std::move(onInput);
  own->onDestination = std::move(onDestination);
  // Output ports and virtual sources send, so they are sources; input ports and virtual
  // destinations are destinations.
  const Direction direction = kind == Kind::virtualSource || kind == Kind::outputPort ? Direction::source
                                                                                        : Direction::destination;
  own->ref = refFor(kind, clientNumber_, port, direction);
  // Holds the IDs of every listed endpoint, our own as of the last listing among them, so a new ID
  // can't clash with them.
  std::unordered_set<std::int32_t> taken;
  const auto listed = listing();  // held: a refresh may swap the table meanwhile
  for (const auto& [listedRef, endpoint] : listed->endpoints) taken.insert(endpoint.uniqueID);
  std::lock_guard lock(tableLock_);
  if (kind == Kind::virtualSource || kind == Kind::virtualDestination) {
    // Fixed at creation: hashed from the client and endpoint names, unique
    // among the endpoints listed so far.
    for (const auto& [number, other] : ownPorts_) taken.insert(other->uniqueID);
    // 0 is the uniqueID of an own port that has none (getIntegerProperty reports unknownProperty
    // for it), so it counts as taken by no one.
    taken.erase(0);
    // The hash key for a virtual source named "Synth" is "own:Synth:out", and "own:Synth:in" for a
    // destination of that name.
    own->uniqueID = assignUniqueID("own:" + portName + (direction == Direction::source ? ":out" : ":in"), taken);
  }
  // Read before the move, since ownPorts_ takes over the record.
  ref = own->ref;
  ownPorts_.emplace(port, std::move(own));
  return status::ok;
}

// The protocol is ignored here, as it is for sources and destinations.
Status AlsaMIDIServices::createInputPort(ObjectRef client, std::string_view name, Protocol,
                                         InputReceiveHandler onReceive, ObjectRef& port) {
  return createOwnPort(client, Kind::inputPort, name, std::move(onReceive), {}, port);
}
Status AlsaMIDIServices::createOutputPort(ObjectRef client, std::string_view name, ObjectRef& port) {
  return createOwnPort(client, Kind::outputPort, name, {}, {}, port);
}
Status AlsaMIDIServices::createSource(ObjectRef client, std::string_view name, Protocol, ObjectRef& source) {
  return createOwnPort(client, Kind::virtualSource, name, {}, {}, source);
}
Status AlsaMIDIServices::createDestination(ObjectRef client, std::string_view name, Protocol,
                                           DestinationReceiveHandler onReceive, ObjectRef& destination) {
  return createOwnPort(client, Kind::virtualDestination, name, {}, std::move(onReceive), destination);
}

// Cached by client number, name and pid, so a client re-created at the same number under another
// name or process gets fresh facts. For a USB card the serial is read first. When it is missing,
// the device link's target is cut twice. A target of "x/1-2/1-2:1.0" loses "1-2:1.0" and leaves
// "1-2".
std::shared_ptr<const ClientFacts> AlsaMIDIServices::factsFor(snd_seq_client_info_t* info) {
  const int number = snd_seq_client_info_get_client(info);
  const std::string name = snd_seq_client_info_get_name(info);
  const int pid = snd_seq_client_info_get_pid(info);
  const auto key = std::make_tuple(number, name, pid);
  if (auto found = factsCache_.find(key); found != factsCache_.end()) return found->second;
  auto facts = std::make_shared<ClientFacts>();
  facts->name = name;
  facts->kernel = snd_seq_client_info_get_type(info) == SND_SEQ_KERNEL_CLIENT;
  facts->card = snd_seq_client_info_get_card(info);
  if (facts->kernel) {
    // rfind at position 0 is a prefix test, so this holds only for kernel clients without a card
    // whose name starts with "Midi Through".
    facts->midiThrough = facts->card < 0 && name.rfind("Midi Through", 0) == 0;
    if (facts->card >= 0) {
      const std::string card = std::to_string(facts->card);
      facts->usbID = readLine("/proc/asound/card" + card + "/usbid");
      if (!facts->usbID.empty()) {
        const std::string device = "/sys/class/sound/card" + card + "/device";
        facts->usbSerialOrPath = readLine(device + "/../serial");
        if (facts->usbSerialOrPath.empty()) {
          std::array<char, 512> target{};
          // readlink writes no terminator, so the string is built from the returned length; one
          // byte of the buffer is left unused.
          const ssize_t length = readlink(device.c_str(), target.data(), target.size() - 1);
          if (length > 0) {
            std::string path(target.data(), static_cast<std::size_t>(length));
            path = path.substr(0, path.find_last_of('/'));  // the interface's parent: the USB device
            facts->usbSerialOrPath = path.substr(path.find_last_of('/') + 1);
          }
        }
      }
    }
  } else {
    // A user client's process name comes from /proc/<pid>/comm; with no positive pid, only the
    // client name goes to bridgeForNames.
    const std::string process = pid > 0 ? readLine("/proc/" + std::to_string(pid) + "/comm") : std::string();
    facts->bridge = bridgeForNames(name, process);
  }
  factsCache_[key] = facts;
  return facts;
}

// A port as the kernel lists it, with the facts of its client.
struct AlsaMIDIServices::FoundPort {
  int client, port;
  // The port's capability bits as the kernel reports them; buildListing chooses source,
  // destination or neither from them.
  unsigned caps;
  std::string portName;
  std::shared_ptr<const ClientFacts> facts;
};

// One of our own ports as it stands at the listing.
struct AlsaMIDIServices::OwnFacts {
  ObjectRef ref;
  std::int32_t uniqueID;
  std::string name;
};

// Lists the ports: reads the kernel's, then builds the new listing from them
// and our own ports, and swaps it in.
void AlsaMIDIServices::refreshEndpoints() {
  // refreshLock_ lets one refresh run at a time, so factsCache_, idByKey_ and the hook are used by
  // one refresh only.
  std::lock_guard refresh(refreshLock_);
  // Without a client the last listing stays as it is.
  if (seq_ == nullptr) return;
  const std::vector<FoundPort> found = readPorts();
  std::map<int, OwnFacts> own;
  {
    std::lock_guard lock(tableLock_);
    for (const auto& [number, port] : ownPorts_) own.emplace(number, OwnFacts{port->ref, port->uniqueID, port->name});
  }
  std::shared_ptr<const Listing> previous = buildListing(found, own);
  {
    std::lock_guard lock(tableLock_);
    // After the swap, previous holds the old listing.
    std::swap(listing_, previous);
  }
  // The previous listing, if no reader holds it any more, is freed here, outside the lock.
}

// Every port of every client but the system's, with its client's facts. The
// queries are ioctls on the handle, which the kernel serialises one by one:
// no lock of ours, so routed sends go on while the ports are read.
std::vector<AlsaMIDIServices::FoundPort> AlsaMIDIServices::readPorts() {
  // Two passes. The queries reuse one alloca'd client record, so each client's record is copied to
  // the heap, along with its port count. Its facts are worked out after all the queries and shared
  // by its ports in order. For clients A with 2 ports, B with 0 and C with 1, found is [A0, A1,
  // C0] and the counts are 2, 0, 1. So next runs 0 and 1 for A, stays for B and is 2 for C.
  std::vector<FoundPort> found;
  std::vector<std::pair<snd_seq_client_info_t*, int>> clients;
  snd_seq_client_info_t* clientInfo = nullptr;
  snd_seq_port_info_t* portInfo = nullptr;
  snd_seq_client_info_alloca(&clientInfo);
  snd_seq_port_info_alloca(&portInfo);
  snd_seq_client_info_set_client(clientInfo, -1);
  while (snd_seq_query_next_client(seq_, clientInfo) >= 0) {
    const int client = snd_seq_client_info_get_client(clientInfo);
    if (client == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_client_info_t* copy = nullptr;
    snd_seq_client_info_malloc(&copy);
    snd_seq_client_info_copy(copy, clientInfo);
    snd_seq_port_info_set_client(portInfo, client);
    snd_seq_port_info_set_port(portInfo, -1);
    const std::size_t firstPort = found.size();
    while (snd_seq_query_next_port(seq_, portInfo) >= 0) {
      found.push_back({client, snd_seq_port_info_get_port(portInfo), snd_seq_port_info_get_capability(portInfo),
                       trimmedName(snd_seq_port_info_get_name(portInfo)), nullptr});
    }
    clients.emplace_back(copy, static_cast<int>(found.size() - firstPort));
    // Runs once, after the first client's ports are read, giving tests a point in the middle of a
    // listing.
    if (listingHook_ != nullptr && clients.size() == 1) (*listingHook_)();
  }
  std::size_t next = 0;
  for (auto& [info, portCount] : clients) {
    auto facts = factsFor(info);
    for (int i = 0; i < portCount; ++i) found[next++].facts = facts;
    // Every heap copy is freed once its facts are set.
    snd_seq_client_info_free(info);
  }
  return found;
}

// The listing of the ports found: the public ones that can be read from are
// sources, those that can be written to destinations (a port can be both).
// Our own ports keep their references, names and IDs; other programs' ports
// get a display name and an ID that stays theirs for the service's life.
std::shared_ptr<AlsaMIDIServices::Listing> AlsaMIDIServices::buildListing(const std::vector<FoundPort>& found,
                                                                          const std::map<int, OwnFacts>& own) {
  // Own IDs are taken first, so no other port is given one of them.
  std::unordered_set<std::int32_t> taken;
  for (const auto& [number, port] : own) {
    if (port.uniqueID != 0) taken.insert(port.uniqueID);
  }
  auto fresh = std::make_shared<Listing>();
  auto add = [&](const FoundPort& port, Direction direction) {
    Endpoint endpoint;
    endpoint.client = port.client;
    endpoint.port = port.port;
    endpoint.direction = direction;
    endpoint.name = port.portName;
    endpoint.facts = port.facts;
    ObjectRef ref = 0;
    // Only our ports in the snapshot are listed, with their own reference, ID and name. Those
    // created after it are left out until the next refresh.
    if (port.client == clientNumber_) {
      auto mine = own.find(port.port);
      if (mine == own.end()) return;
      ref = mine->second.ref;
      endpoint.uniqueID = mine->second.uniqueID;
      endpoint.name = endpoint.displayName = mine->second.name;
    } else {
      ref = refFor(Kind::endpoint, port.client, port.port, direction);
      // When refFor can't make a reference, the port is left out of the listing.
      if (ref == 0) return;
      const std::string& clientName = port.facts->name;
      // Kernel ports, and ports whose name already holds the client's, keep the port name. For
      // client "Synth", port "Out" becomes "Synth: Out", while "Synth Out" stays.
      endpoint.displayName = port.facts->kernel || port.portName.find(clientName) != std::string::npos
                                 ? port.portName
                                 : clientName + ": " + port.portName;
      // taken grows with each ID handed out, so two ports in one listing never share one.
      endpoint.uniqueID = stableUniqueID(uniqueIDKey(*port.facts, port.port, port.portName, direction), taken);
    }
    (direction == Direction::source ? fresh->sources : fresh->destinations).push_back(ref);
    fresh->endpoints[ref] = std::move(endpoint);
  };
  // Both the plain and the SUBS capability are needed. A port with both sets is added twice, with
  // two references, since the direction is part of refFor's key.
  constexpr unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
  constexpr unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
  for (const auto& port : found) {
    if (port.caps & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
    if ((port.caps & readable) == readable) add(port, Direction::source);
    if ((port.caps & writable) == writable) add(port, Direction::destination);
  }
  return fresh;
}

// The ID a port had before when it is still free, else a new one (refreshLock_ held).
std::int32_t AlsaMIDIServices::stableUniqueID(const std::string& key, std::unordered_set<std::int32_t>& taken) {
  // insert returning true means the old ID is free and now reserved. If it is taken, a new ID is
  // assigned and replaces the old one in idByKey_, so the port keeps the new ID from then on.
  auto previous = idByKey_.find(key);
  if (previous != idByKey_.end() && taken.insert(previous->second).second) return previous->second;
  const std::int32_t id = assignUniqueID(key, taken);
  idByKey_[key] = id;
  return id;
}

// The counts refresh the listing, and source and destination index the listing of the latest
// refresh without refreshing it again.
std::size_t AlsaMIDIServices::sourceCount() {
  refreshEndpoints();
  return listing()->sources.size();
}
ObjectRef AlsaMIDIServices::source(std::size_t index) {
  const auto listed = listing();
  return index < listed->sources.size() ? listed->sources[index] : 0;
}
std::size_t AlsaMIDIServices::destinationCount() {
  refreshEndpoints();
  return listing()->destinations.size();
}
ObjectRef AlsaMIDIServices::destination(std::size_t index) {
  const auto listed = listing();
  return index < listed->destinations.size() ? listed->destinations[index] : 0;
}

// The property kind is ignored: any integer property sets the uniqueID of our own virtual port.
// The refresh makes other programs' IDs current first. 0 is refused, as is any ID held by another
// client's listed port or by another of our ports.
Status AlsaMIDIServices::setIntegerProperty(ObjectRef object, IntegerProperty, std::int32_t value) {
  refreshEndpoints();
  const Object* found = objectFor(object);
  if (found == nullptr) return status::objectNotFound;
  if (found->kind != Kind::virtualSource && found->kind != Kind::virtualDestination) return status::notPermitted;
  if (value == 0) return status::idNotUnique;
  // Our own ports count with the IDs they have now, not those of the last listing.
  const auto listed = listing();
  for (const auto& [ref, endpoint] : listed->endpoints) {
    if (endpoint.client != clientNumber_ && endpoint.uniqueID == value) return status::idNotUnique;
  }
  // The port may have gone since the lookup, and then objectNotFound is returned.
  std::lock_guard lock(tableLock_);
  auto own = ownPorts_.find(found->port);
  if (own == ownPorts_.end()) return status::objectNotFound;
  for (const auto& [number, other] : ownPorts_) {
    if (other->ref != object && other->uniqueID == value) return status::idNotUnique;
  }
  own->second->uniqueID = value;
  return status::ok;
}

// Our own ports are read live from ownPorts_, so a new ID shows at once; input and output ports,
// with ID 0, give unknownProperty. Any other reference is looked up in the listing, so one that
// isn't listed, such as our own client's, gives unknownProperty too.
Status AlsaMIDIServices::getIntegerProperty(ObjectRef object, IntegerProperty, std::int32_t& value) {
  const Object* record = objectFor(object);
  if (record == nullptr) return status::objectNotFound;
  if (record->client == clientNumber_ && record->kind != Kind::client) {
    std::lock_guard lock(tableLock_);
    auto own = ownPorts_.find(record->port);
    if (own == ownPorts_.end() || own->second->uniqueID == 0) return status::unknownProperty;
    value = own->second->uniqueID;
    return status::ok;
  }
  const auto listed = listing();
  auto endpoint = listed->endpoints.find(object);
  if (endpoint == listed->endpoints.end()) return status::unknownProperty;
  value = endpoint->second.uniqueID;
  return status::ok;
}

Status AlsaMIDIServices::getStringProperty(ObjectRef object, StringProperty property, std::string& value) {
  const Object* found = objectFor(object);
  if (found == nullptr) return status::objectNotFound;
  const Object& record = *found;
  const auto listed = listing();
  // Takes the facts of the first listed endpoint of the record's client, or none when that client
  // has no listed port.
  auto clientFacts = [&]() -> std::shared_ptr<const ClientFacts> {
    for (const auto& [ref, endpoint] : listed->endpoints) {
      if (endpoint.client == record.client) return endpoint.facts;
    }
    return nullptr;
  };
  switch (record.kind) {
    case Kind::inputPort:
    case Kind::outputPort:
    case Kind::virtualSource:
    case Kind::virtualDestination: {
      std::lock_guard lock(tableLock_);
      auto own = ownPorts_.find(record.port);
      // Any property but driverOwner gives an own port's current name.
      if (own == ownPorts_.end() || property == StringProperty::driverOwner) return status::unknownProperty;
      value = own->second->name;
      return status::ok;
    }
    case Kind::endpoint: {
      auto endpoint = listed->endpoints.find(object);
      if (endpoint == listed->endpoints.end() || property == StringProperty::driverOwner) return status::unknownProperty;
      // The name property gives the port's raw name, and any other gives the display name.
      value = property == StringProperty::name ? endpoint->second.name : endpoint->second.displayName;
      return status::ok;
    }
    case Kind::entity: {
      for (const auto& [ref, endpoint] : listed->endpoints) {
        // An entity is keyed by a port's address, so the first listed endpoint at that address
        // gives its name.
        if (endpoint.client == record.client && endpoint.port == record.port && property != StringProperty::driverOwner) {
          value = endpoint.name;
          return status::ok;
        }
      }
      return status::unknownProperty;
    }
    case Kind::device: {
      const auto facts = clientFacts();
      if (!facts) return status::unknownProperty;
      if (property == StringProperty::driverOwner) {
        const auto text = driverOwnerText(*facts);
        if (!text) return status::unknownProperty;
        value = *text;
      } else {
        value = facts->name;
      }
      return status::ok;
    }
    default:
      return status::unknownProperty;
  }
}

// Only our own ports can be renamed, and only their name. The kernel's port is renamed first, and
// the table changes only when that succeeds. The listing shows the new name after the next refresh
// snapshots ownPorts_.
Status AlsaMIDIServices::setStringProperty(ObjectRef object, StringProperty property, std::string_view value) {
  const Object* found = objectFor(object);
  if (found == nullptr) return status::objectNotFound;
  if (found->client != clientNumber_ || found->kind == Kind::client) return status::notPermitted;
  if (property != StringProperty::name) return status::unknownProperty;
  const int port = found->port;
  const std::string name(value);
  if (seq_ == nullptr) return status::invalidClient;
  snd_seq_port_info_t* info = nullptr;
  snd_seq_port_info_alloca(&info);
  int error = snd_seq_get_port_info(seq_, port, info);
  if (error == 0) {
    snd_seq_port_info_set_name(info, name.c_str());
    error = snd_seq_set_port_info(seq_, port, info);
  }
  if (error < 0) return statusFromErrno(error);
  std::lock_guard lock(tableLock_);
  if (auto own = ownPorts_.find(port); own != ownPorts_.end()) own->second->name = name;
  return status::ok;
}

// Our own endpoints, and listed ones whose facts show no entity, give ok with entity 0. The entity
// is keyed with Direction::source whatever the endpoint's direction, so both directions of a port
// share one entity.
Status AlsaMIDIServices::endpointEntity(ObjectRef endpoint, ObjectRef& entity) {
  entity = 0;
  const Object* found = objectFor(endpoint);
  if (found == nullptr) return status::objectNotFound;
  if (found->kind != Kind::endpoint) return status::ok;  // our own endpoints have no entity
  const auto listed = listing();
  auto entry = listed->endpoints.find(endpoint);
  if (entry == listed->endpoints.end() || !hasEntity(*entry->second.facts)) return status::ok;
  entity = refFor(Kind::entity, found->client, found->port, Direction::source);
  return status::ok;
}

// Keyed by client with port -1, the key announced uses too, so every entity of a client gives the
// device that its notifications name.
Status AlsaMIDIServices::entityDevice(ObjectRef entity, ObjectRef& device) {
  device = 0;
  const Object* found = objectFor(entity);
  if (found == nullptr) return status::objectNotFound;
  if (found->kind != Kind::entity) return status::wrongEndpointType;
  device = refFor(Kind::device, found->client, -1, Direction::source);
  return status::ok;
}

// Gives false for an unknown reference; a client or device reference gives port -1.
bool AlsaMIDIServices::addressOf(ObjectRef object, int& client, int& port) {
  const Object* found = objectFor(object);
  if (found == nullptr) return false;
  client = found->client;
  port = found->port;
  return true;
}

// The sequencer addresses of one of our input ports and a listed source.
Status AlsaMIDIServices::connectionAddresses(ObjectRef inputPort, ObjectRef source, ConnectionAddresses& out) const {
  // The input must be one of our input ports, but the source can be any known reference.
  const Object* input = objectFor(inputPort);
  if (input == nullptr || input->kind != Kind::inputPort) return status::invalidPort;
  const Object* from = objectFor(source);
  if (from == nullptr) return status::unknownEndpoint;
  out = {input->port, from->client, from->port};
  return status::ok;
}

// There is one refCon per source address, so connecting the same source again replaces its refCon.
// A failed subscription removes the entry again, while -EBUSY leaves it in place and returns ok.
Status AlsaMIDIServices::connectSource(ObjectRef inputPort, ObjectRef source, std::uintptr_t refCon) {
  ConnectionAddresses at;
  {
    std::lock_guard lock(tableLock_);
    if (Status s = connectionAddresses(inputPort, source, at); s != status::ok) return s;
    // Registered before subscribing, so the first events already find their refCon.
    connections_[addressKey(at.sourceClient, at.sourcePort)] = refCon;
  }
  int error = 0;
  if (!sender_.withHandle([&](snd_seq_t* seq) {
        error = snd_seq_connect_from(seq, at.inputNumber, at.sourceClient, at.sourcePort);
      }))
    return status::invalidClient;
  if (error < 0 && error != -EBUSY) {  // -EBUSY: already subscribed
    std::lock_guard lock(tableLock_);
    connections_.erase(addressKey(at.sourceClient, at.sourcePort));
    return statusFromErrno(error);
  }
  return status::ok;
}

// The refCon is dropped even when the kernel's disconnect fails; that failure returns
// noConnection.
Status AlsaMIDIServices::disconnectSource(ObjectRef inputPort, ObjectRef source) {
  ConnectionAddresses at;
  {
    std::lock_guard lock(tableLock_);
    if (Status s = connectionAddresses(inputPort, source, at); s != status::ok) return s;
  }
  int error = 0;
  if (!sender_.withHandle([&](snd_seq_t* seq) {
        error = snd_seq_disconnect_from(seq, at.inputNumber, at.sourceClient, at.sourcePort);
      }))
    return status::invalidClient;
  std::lock_guard lock(tableLock_);
  connections_.erase(addressKey(at.sourceClient, at.sourcePort));
  return error < 0 ? status::noConnection : status::ok;
}

// Only addresses still in connections_ are subscribed again, to the input port the loop visits
// last; the result of the connect is not checked.
void AlsaMIDIServices::resubscribeSource(int client, int port) {
  // The kernel dropped our subscription with the old port, but the address
  // keeps its reference, so the engine believes it is still connected.
  int inputNumber = -1;
  {
    std::lock_guard lock(tableLock_);
    if (!connections_.contains(addressKey(client, port))) return;
    for (const auto& [number, own] : ownPorts_) {
      if (own->kind == Kind::inputPort) inputNumber = number;
    }
  }
  if (inputNumber < 0) return;
  sender_.withHandle([&](snd_seq_t* seq) { snd_seq_connect_from(seq, inputNumber, client, port); });
}

// Besides listed endpoints, our own virtual destinations are accepted as targets, but only in the
// destination direction.
Status AlsaMIDIServices::send(ObjectRef outputPort, ObjectRef destination, const EventList& list) {
  // Looked up without a lock: references and their addresses never change.
  const Object* output = objectFor(outputPort);
  if (output == nullptr || output->kind != Kind::outputPort) return status::invalidPort;
  const Object* target = objectFor(destination);
  if (target == nullptr) return status::unknownEndpoint;
  if (target->kind != Kind::endpoint && target->kind != Kind::virtualDestination) return status::wrongEndpointType;
  if (target->direction != Direction::destination) return status::wrongEndpointType;
  return sender_.send(output->port, target->client, target->port, list);
}

// Only listed destinations of other programs are prepared; our own virtual destinations and bad
// references are let go without a status.
void AlsaMIDIServices::prepareDestination(ObjectRef outputPort, ObjectRef destination) {
  const Object* output = objectFor(outputPort);
  const Object* target = objectFor(destination);
  if (output == nullptr || output->kind != Kind::outputPort || target == nullptr) return;
  if (target->kind != Kind::endpoint || target->direction != Direction::destination) return;
  sender_.prepare(output->port, target->client, target->port);
}

// Asks the kernel each time. A failed query, or a handle sender_ can't lend, leaves the type at 0
// and gives false.
bool AlsaMIDIServices::isHardwarePort(ObjectRef destination) {
  const Object* target = objectFor(destination);
  if (target == nullptr || target->kind != Kind::endpoint || target->direction != Direction::destination) return false;
  unsigned type = 0;
  sender_.withHandle([&](snd_seq_t* seq) {
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca(&info);
    if (snd_seq_get_any_port_info(seq, target->client, target->port, info) == 0) type = snd_seq_port_info_get_type(info);
  });
  return (type & SND_SEQ_PORT_TYPE_HARDWARE) != 0;
}

// The events go to the virtual source's subscribers; the port passed with
// SND_SEQ_ADDRESS_SUBSCRIBERS is 0.
Status AlsaMIDIServices::received(ObjectRef virtualSource, const EventList& list) {
  const Object* source = objectFor(virtualSource);
  if (source == nullptr || source->kind != Kind::virtualSource) return status::wrongEndpointType;
  return sender_.send(source->port, SND_SEQ_ADDRESS_SUBSCRIBERS, 0, list);
}

// A port or client of the system came, went or changed: notifies the engine,
// and keeps our subscriptions right for ports re-created at an old address.
// True when the ports changed (a listing is due).
bool AlsaMIDIServices::announced(const snd_seq_event_t& event) {
  // Events from any other client are no announcements and are left alone.
  if (event.source.client != SND_SEQ_CLIENT_SYSTEM) return false;
  const int client = event.data.addr.client;  // also the sender's client for subscriptions
  // The device reference of the client, matching what entityDevice gives for that client.
  const ObjectRef object = refFor(Kind::device, client, -1, Direction::source);
  switch (event.type) {
    case SND_SEQ_EVENT_PORT_START:
      // Subscribes again a source we had been subscribed to, then reports it as added.
      resubscribeSource(event.data.addr.client, event.data.addr.port);
      [[fallthrough]];
    case SND_SEQ_EVENT_CLIENT_START: notify(NotificationID::objectAdded, object); return true;
    case SND_SEQ_EVENT_CLIENT_EXIT:
    case SND_SEQ_EVENT_PORT_EXIT:
      // A port re-created at the same address starts without our subscription.
      sender_.forgetSubscriptions(client, event.type == SND_SEQ_EVENT_PORT_EXIT ? event.data.addr.port : -1);
      notify(NotificationID::objectRemoved, object);
      return true;
    case SND_SEQ_EVENT_CLIENT_CHANGE:
    case SND_SEQ_EVENT_PORT_CHANGE: notify(NotificationID::propertyChanged, object); return true;
    // Any other event from the system client is reported as a subscription change and needs no new
    // listing.
    default: notify(NotificationID::subscriptionChanged, 0); return false;
  }
}

// Reported with no object: the whole setup changed.
void AlsaMIDIServices::portsChanged() { notify(NotificationID::setupChanged, 0); }

void AlsaMIDIServices::prepareThread() { AlsaSender::prepareThread(); }

// Hands a list to the handler of the port it came to.
void AlsaMIDIServices::take(int destPort, int sourceClient, int sourcePort, const EventList& list) {
  const OwnPort* own = nullptr;
  std::uintptr_t refCon = 0;
  bool connected = false;
  {
    std::lock_guard lock(tableLock_);
    if (auto found = ownPorts_.find(destPort); found != ownPorts_.end()) own = found->second.get();
    if (auto connection = connections_.find(addressKey(sourceClient, sourcePort));
        connection != connections_.end()) {
      refCon = connection->second;
      connected = true;
    }
  }
  // Handlers run with no lock held; own ports live until disposeClient,
  // which stops the receive thread first. Events from a source disconnected
  // meanwhile have no taker and are let go.
  if (own && own->kind == Kind::inputPort && connected && own->onInput) {
    own->onInput(list, refCon);
  } else if (own && own->kind == Kind::virtualDestination && own->onDestination) {
    own->onDestination(list);
  }
}

// The handler runs on the calling thread, the receive thread for announcements.
void AlsaMIDIServices::notify(NotificationID id, ObjectRef object) {
  if (onNotification_) onNotification_(Notification{id, object});
}

std::unique_ptr<AlsaMIDIServices> createAlsaMIDIServices(Status& status) {
  std::string reason;
  return createAlsaMIDIServices(status, reason);
}

// Only the device's access is checked, with errno giving the reason; the sequencer itself is
// opened by createClient.
std::unique_ptr<AlsaMIDIServices> createAlsaMIDIServices(Status& status, std::string& reason) {
  if (access(sequencerDevice, R_OK | W_OK) != 0) {
    reason = sequencerOpenFailureReason(errno);
    status = status::serviceUnavailable;
    return nullptr;
  }
  status = status::ok;
  return std::make_unique<AlsaMIDIServices>();
}

}  // namespace korvane::midi::alsa
