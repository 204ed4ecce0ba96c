#pragma once
// The MIDI-services layer on the ALSA sequencer (libasound2): one sequencer
// client, private "Input"/"Output" ports, public virtual endpoints, a private
// port subscribed to the system announce port for notifications, and one
// receive thread. Events are converted to and from MIDI 1.0 UMP words, group 0.

#include "platform/midi/MIDIServices.h"
#include "platform/midi/alsa/AlsaEventConversion.h"
#include "platform/midi/alsa/AlsaPortIdentity.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace korvane::midi::alsa {

class AlsaMIDIServices final : public MIDIServices {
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
  HostTime hostTime() const override;
  std::string setupFailureReason() const override { return setupFailure_; }

  // Losses the layer could not avoid, for the engine and tests to read:
  // times the kernel reported an overflowed input queue (-ENOSPC; every event
  // queued then was lost), and events that came with no handler to take them.
  std::uint64_t inputOverflows() const { return inputOverflows_.load(std::memory_order_relaxed); }
  std::uint64_t lostInputCount() const override { return inputOverflows(); }
  std::uint64_t unroutedEvents() const { return unroutedEvents_.load(std::memory_order_relaxed); }
  // The sequencer client number, -1 before createClient.
  int clientNumber() const { return clientNumber_; }

  // The sequencer address (client, port) of an endpoint or own port; false when unknown.
  bool addressOf(ObjectRef object, int& client, int& port);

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
  struct Batch;

  ObjectRef refFor(Kind kind, int client, int port, Direction direction);  // tableLock_ held
  Status createOwnPort(ObjectRef client, Kind kind, std::string_view name, InputReceiveHandler onInput,
                       DestinationReceiveHandler onDestination, ObjectRef& ref);
  void refreshEndpoints();
  std::shared_ptr<const ClientFacts> factsFor(snd_seq_client_info_t* info);
  Status sendWords(int sourcePort, int destClient, int destPort, const EventList& list);
  void subscribeOnce(int sourcePort, int destClient, int destPort);  // seqLock_ held
  void forgetSubscriptions(int client, int port);                    // port -1: every port of the client
  struct ConnectionAddresses {
    int inputNumber = -1;
    int sourceClient = -1;
    int sourcePort = -1;
  };
  Status connectionAddresses(ObjectRef inputPort, ObjectRef source, ConnectionAddresses& out) const;
  void resubscribeSource(int client, int port);  // a connected source's port re-created at its address
  void receiveLoop();
  void drainInput(Batch& batch);
  void stopReceiving();

  snd_seq_t* seq_ = nullptr;
  int clientNumber_ = -1;
  ObjectRef clientRef_ = 0;
  NotificationHandler onNotification_;
  int wakeFd_ = -1;
  std::thread receiver_;

  // Serialises every operation on the sequencer handle except the receive
  // thread's reads; never held while a handler runs, nor with tableLock_.
  std::mutex seqLock_;
  EventsFromWords outgoing_;  // under seqLock_
  // Destinations the output port is subscribed to (address keys), under
  // seqLock_: kernel clients such as virmidi and USB MIDI ports pass events
  // on only while someone is subscribed to them, even to direct sends.
  std::unordered_set<std::uint32_t> subscribedDestinations_;

  // Guards the tables below; held only for lookups and updates.
  std::mutex tableLock_;
  ObjectRef nextRef_ = 1;
  std::unordered_map<ObjectRef, Object> objects_;
  std::map<std::tuple<int, int, int, int>, ObjectRef> refByKey_;
  std::map<int, std::unique_ptr<OwnPort>> ownPorts_;  // by port number
  std::unordered_map<ObjectRef, Endpoint> endpoints_;
  std::vector<ObjectRef> sources_, destinations_;
  std::map<std::string, std::int32_t> idByKey_;  // keeps IDs stable within the service's life
  std::unordered_map<std::uint32_t, std::uintptr_t> connections_;  // source address -> refCon
  std::map<std::tuple<int, std::string, int>, std::shared_ptr<const ClientFacts>> factsCache_;

  std::string setupFailure_;  // main thread: written and read only around start-up
  std::atomic<std::uint64_t> inputOverflows_{0};
  std::atomic<std::uint64_t> unroutedEvents_{0};
};

// The ALSA service, or null with `status` = serviceUnavailable when the
// sequencer device cannot be opened, and the reason in words.
std::unique_ptr<AlsaMIDIServices> createAlsaMIDIServices(Status& status);
std::unique_ptr<AlsaMIDIServices> createAlsaMIDIServices(Status& status, std::string& reason);

}  // namespace korvane::midi::alsa
