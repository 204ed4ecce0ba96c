#pragma once
// The MIDI-services layer on the ALSA sequencer (libasound2): one sequencer
// client, private "Input"/"Output" ports, public virtual endpoints, a private
// port subscribed to the system announce port for notifications, and one
// receive thread (AlsaReceiver). Events are converted to and from MIDI 1.0
// UMP words, group 0.
//
// Routing runs on the receive thread and must never wait for the main thread:
// port listing reads the kernel without the send lock and swaps its finished
// tables in under a short lock, object addresses are read without any lock,
// and sends go out in chunks with the send lock let go between them (AlsaSender).

#include "platform/midi/MIDIServices.h"
#include "platform/midi/PriorityInheritingMutex.h"
#include "platform/midi/alsa/AlsaPortIdentity.h"
#include "platform/midi/alsa/AlsaReceiver.h"
#include "platform/midi/alsa/AlsaSender.h"
#include "platform/midi/alsa/AppendOnlyTable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace korvane::midi::alsa {

class AlsaMIDIServices final : public MIDIServices, private AlsaReceiver::Taker {
 public:
  AlsaMIDIServices();
  ~AlsaMIDIServices() override;
  AlsaMIDIServices(const AlsaMIDIServices&) = delete;
  AlsaMIDIServices& operator=(const AlsaMIDIServices&) = delete;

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
  // Subscribes the output port to the destination now, on the caller's
  // thread, rather than at the first routed send on the receive thread.
  void prepareDestination(ObjectRef outputPort, ObjectRef destination) override;
  // The sequencer marks the MIDI ports of sound cards and USB interfaces as hardware.
  bool isHardwarePort(ObjectRef destination) override;
  HostTime hostTime() const override;
  std::string setupFailureReason() const override { return setupFailure_; }

  // Times the kernel reported an overflowed input queue (-ENOSPC; every event
  // queued then was lost), for tests to read.
  std::uint64_t inputOverflows() const { return receiver_.loss().overflows(); }
  // The events those overflows cost, from the kernel's counts of our input
  // pool (AlsaInputPool.h); one for each where they can't be read.
  LostInput lostInput() const override { return receiver_.loss().reading(); }
  std::uint64_t inputLossesPassed() const override { return receiver_.lossesPassed(); }
  // Whether the receive thread got real-time scheduling (false where the
  // system refuses it; the thread then runs at normal priority).
  bool receiveThreadRealtime() const { return receiver_.realtime(); }
  // The sequencer client number, -1 before createClient.
  int clientNumber() const { return clientNumber_; }

  // The sequencer address (client, port) of an endpoint or own port; false when unknown.
  bool addressOf(ObjectRef object, int& client, int& port);

  // For tests: `onListing` runs on the listing thread in the middle of every
  // port listing, and `onSendChunk` on the sending thread after each chunk of
  // a send is written, with no lock of the layer held. Null removes a hook;
  // the functions must outlive their use.
  void setListingHook(const std::function<void()>* onListing);
  void setSendChunkHook(const std::function<void()>* onSendChunk);

  static constexpr int inputPoolEvents = 2000;  // the kernel's maximum (SNDRV_SEQ_MAX_EVENTS)

 private:
  enum class Kind : std::uint8_t { client, inputPort, outputPort, virtualSource, virtualDestination, endpoint, entity,
                                   device, announcePort };
  struct Object {
    Kind kind;
    int client = -1;
    int port = -1;
    Direction direction = Direction::source;
  };
  struct OwnPort {
    Kind kind;
    int port = -1;
    ObjectRef ref = 0;
    std::string name;
    std::int32_t uniqueID = 0;
    InputReceiveHandler onInput;
    DestinationReceiveHandler onDestination;
  };
  struct Endpoint {
    int client = -1;
    int port = -1;
    Direction direction = Direction::source;
    std::string name;
    std::string displayName;
    std::int32_t uniqueID = 0;
    std::shared_ptr<const ClientFacts> facts;
  };
  // One finished port listing; never changed once published.
  struct Listing {
    std::unordered_map<ObjectRef, Endpoint> endpoints;
    std::vector<ObjectRef> sources, destinations;
  };
  ObjectRef refFor(Kind kind, int client, int port, Direction direction);  // takes registryLock_
  const Object* objectFor(ObjectRef ref) const;                            // no lock
  std::shared_ptr<const Listing> listing();                                // takes tableLock_
  Status createOwnPort(ObjectRef client, Kind kind, std::string_view name, InputReceiveHandler onInput,
                       DestinationReceiveHandler onDestination, ObjectRef& ref);
  // Port listing, in steps (refreshLock_ held).
  struct FoundPort;
  struct OwnFacts;
  void refreshEndpoints();
  std::vector<FoundPort> readPorts();
  std::shared_ptr<Listing> buildListing(const std::vector<FoundPort>& found, const std::map<int, OwnFacts>& own);
  std::int32_t stableUniqueID(const std::string& key, std::unordered_set<std::int32_t>& taken);
  std::shared_ptr<const ClientFacts> factsFor(snd_seq_client_info_t* info);  // refreshLock_ held
  struct ConnectionAddresses {
    int inputNumber = -1;
    int sourceClient = -1;
    int sourcePort = -1;
  };
  Status connectionAddresses(ObjectRef inputPort, ObjectRef source, ConnectionAddresses& out) const;
  void resubscribeSource(int client, int port);  // a connected source's port re-created at its address
  // What the receive thread hands on (AlsaReceiver::Taker).
  bool announced(const snd_seq_event_t& event) override;
  void portsChanged() override;
  void take(int destPort, int sourceClient, int sourcePort, const EventList& list) override;
  void prepareThread() override;
  void notify(NotificationID id, ObjectRef object);

  snd_seq_t* seq_ = nullptr;
  int clientNumber_ = -1;
  ObjectRef clientRef_ = 0;
  NotificationHandler onNotification_;

  // Its send lock serialises the handle's writes (sends, one chunk at a time,
  // port creation, subscriptions); never held while a handler runs, nor with
  // tableLock_. Queries and the receive thread's reads need no lock.
  AlsaSender sender_;

  // Every object reference handed out (reference = index + 1): appended under
  // registryLock_, read without a lock.
  PriorityInheritingMutex registryLock_;  // the receive thread's too (announcements)
  AppendOnlyTable<Object> objects_;
  std::map<std::tuple<int, int, int, int>, ObjectRef> refByKey_;  // under registryLock_

  // Serialises port listings, which may take long; nothing else waits on it.
  std::mutex refreshLock_;
  std::map<std::string, std::int32_t> idByKey_;  // keeps IDs stable within the service's life
  std::map<std::tuple<int, std::string, int>, std::shared_ptr<const ClientFacts>> factsCache_;
  const std::function<void()>* listingHook_ = nullptr;

  // Guards the tables below; held only for lookups, updates and the swap of
  // a finished listing.
  PriorityInheritingMutex tableLock_;  // the receive thread's too
  std::map<int, std::unique_ptr<OwnPort>> ownPorts_;  // by port number
  std::shared_ptr<const Listing> listing_ = std::make_shared<const Listing>();
  std::unordered_map<std::uint32_t, std::uintptr_t> connections_;  // source address -> refCon

  std::string setupFailure_;  // main thread: written and read only around start-up

  // Last, so that it stops before anything it hands on to goes.
  AlsaReceiver receiver_{*this};
};

// The ALSA service, or null with `status` = serviceUnavailable when the
// sequencer device cannot be opened, and the reason in words.
std::unique_ptr<AlsaMIDIServices> createAlsaMIDIServices(Status& status);
std::unique_ptr<AlsaMIDIServices> createAlsaMIDIServices(Status& status, std::string& reason);

}  // namespace korvane::midi::alsa
