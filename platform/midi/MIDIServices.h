#pragma once
// The MIDI-services layer: the few operations the engine needs from the
// platform's MIDI system, with an ALSA sequencer implementation and an
// in-process simulated one behind the same interface.

#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/midi/TranslatableText.h"

namespace korvane::midi {

using Status = std::int32_t;
using ObjectRef = std::uint32_t;  // 0 = none
using HostTime = std::uint64_t;   // CLOCK_MONOTONIC nanoseconds (timebase 1/1)

// Statuses: 0 is success, failures are negative, on the pattern of the
// platform codes the rest of the application shows to the user.
namespace status {
inline constexpr Status ok = 0;
inline constexpr Status invalidClient = -10830;
inline constexpr Status invalidPort = -10831;
inline constexpr Status wrongEndpointType = -10832;
inline constexpr Status noConnection = -10833;
inline constexpr Status unknownEndpoint = -10834;
inline constexpr Status unknownProperty = -10835;
inline constexpr Status wrongPropertyType = -10836;
inline constexpr Status noCurrentSetup = -10837;
inline constexpr Status sendFailed = -10838;
inline constexpr Status serviceUnavailable = -10839;
inline constexpr Status objectNotFound = -10842;
inline constexpr Status idNotUnique = -10843;
inline constexpr Status notPermitted = -10844;
// Not the system's: the engine's, for the rest of a SysEx it cut short and so didn't send.
inline constexpr Status sysexCut = -10850;
}  // namespace status

// What a failure status means, in a few words for the user ("the port no longer
// exists"); empty for success and for statuses without a known meaning. English, to be
// translated under the context "MIDIStatus" by whoever shows it.
inline std::string_view statusMeaning(Status code) {
  switch (code) {
    case status::invalidClient: return KORVANE_TRANSLATE_NOOP("MIDIStatus", "Korvane's MIDI client isn't open");
    case status::invalidPort: return KORVANE_TRANSLATE_NOOP("MIDIStatus", "Korvane's MIDI ports aren't open");
    case status::wrongEndpointType: return KORVANE_TRANSLATE_NOOP("MIDIStatus", "that port doesn't take messages");
    case status::noConnection: return KORVANE_TRANSLATE_NOOP("MIDIStatus", "the port isn't connected");
    case status::unknownEndpoint:
    case status::objectNotFound: return KORVANE_TRANSLATE_NOOP("MIDIStatus", "the port no longer exists");
    case status::sendFailed: return KORVANE_TRANSLATE_NOOP("MIDIStatus", "the sequencer refused the event");
    case status::serviceUnavailable: return KORVANE_TRANSLATE_NOOP("MIDIStatus", "the ALSA sequencer isn't available");
    case status::notPermitted: return KORVANE_TRANSLATE_NOOP("MIDIStatus", "the port doesn't allow it");
    case status::sysexCut:
      return KORVANE_TRANSLATE_NOOP("MIDIStatus", "the SysEx was cut short, so its rest wasn't sent");
    default: return {};
  }
}

enum class Protocol : std::int32_t { midi1 = 1, midi2 = 2 };

// Notification message identifiers. Anything above `propertyChanged` is
// ignored by the engine (connection changes use `subscriptionChanged`).
enum class NotificationID : std::int32_t {
  setupChanged = 1,
  objectAdded = 2,
  objectRemoved = 3,
  propertyChanged = 4,
  subscriptionChanged = 5,
  ioError = 7,
};

struct Notification {
  NotificationID messageID = NotificationID::setupChanged;
  ObjectRef object = 0;  // the endpoint or device concerned, 0 when none
};

enum class IntegerProperty { uniqueID };
enum class StringProperty { name, displayName, driverOwner };

// One packet of an event list as handed to readers.
struct EventPacketView {
  HostTime timeStamp = 0;  // 0 = none given
  std::span<const std::uint32_t> words;
};

// An event list stored as 32-bit words: for each packet, the time stamp
// (low word, high word), the word count, then the words. A packet's words
// therefore start 12 bytes (three header words) into the packet.
class EventList {
 public:
  static constexpr std::size_t headerWords = 3;

  EventList() = default;
  EventList(Protocol protocol, std::span<const std::uint32_t> storage, std::uint32_t packetCount)
      : protocol_(protocol), storage_(storage), packetCount_(packetCount) {}

  Protocol protocol() const { return protocol_; }
  std::uint32_t packetCount() const { return packetCount_; }
  std::span<const std::uint32_t> storage() const { return storage_; }

  class Iterator {
   public:
    Iterator(std::span<const std::uint32_t> storage, std::size_t offset, std::uint32_t remaining)
        : storage_(storage), offset_(offset), remaining_(remaining) {}
    EventPacketView operator*() const {
      const HostTime time = HostTime{storage_[offset_]} | (HostTime{storage_[offset_ + 1]} << 32);
      const std::uint32_t count = storage_[offset_ + 2];
      return {time, storage_.subspan(offset_ + headerWords, count)};
    }
    Iterator& operator++() {
      offset_ += headerWords + storage_[offset_ + 2];
      --remaining_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return remaining_ == other.remaining_; }

   private:
    std::span<const std::uint32_t> storage_;
    std::size_t offset_;
    std::uint32_t remaining_;
  };
  Iterator begin() const { return {storage_, 0, packetCount_}; }
  Iterator end() const { return {storage_, 0, 0}; }

 private:
  Protocol protocol_ = Protocol::midi1;
  std::span<const std::uint32_t> storage_;
  std::uint32_t packetCount_ = 0;
};

// Builds an event list into caller-owned storage, never allocating.
// `add` appends to the current packet when the time stamp is the same,
// else opens a new packet; it returns false when the storage is full.
class EventListBuilder {
 public:
  static constexpr std::size_t maxWordsPerPacket = 64;

  EventListBuilder(std::span<std::uint32_t> storage, Protocol protocol = Protocol::midi1)
      : storage_(storage), protocol_(protocol) {}

  bool add(HostTime timeStamp, std::span<const std::uint32_t> words) {
    if (words.empty()) return true;
    if (packetCount_ > 0 && currentTime_ == timeStamp &&
        storage_[current_ + 2] + words.size() <= maxWordsPerPacket) {
      if (used_ + words.size() > storage_.size()) return false;
      for (auto word : words) storage_[used_++] = word;
      storage_[current_ + 2] += static_cast<std::uint32_t>(words.size());
      return true;
    }
    if (used_ + EventList::headerWords + words.size() > storage_.size()) return false;
    current_ = used_;
    currentTime_ = timeStamp;
    storage_[used_++] = static_cast<std::uint32_t>(timeStamp);
    storage_[used_++] = static_cast<std::uint32_t>(timeStamp >> 32);
    storage_[used_++] = static_cast<std::uint32_t>(words.size());
    for (auto word : words) storage_[used_++] = word;
    ++packetCount_;
    return true;
  }

  void clear() {
    used_ = 0;
    current_ = 0;
    packetCount_ = 0;
  }
  bool empty() const { return packetCount_ == 0; }
  EventList list() const { return EventList(protocol_, storage_.first(used_), packetCount_); }

 private:
  std::span<std::uint32_t> storage_;
  Protocol protocol_;
  std::size_t used_ = 0;
  std::size_t current_ = 0;
  HostTime currentTime_ = 0;
  std::uint32_t packetCount_ = 0;
};

// Called on any thread the service chooses.
using NotificationHandler = std::function<void(const Notification&)>;
// Called on the service's receive thread; `refCon` is the value given to
// `connectSource` for that source.
using InputReceiveHandler = std::function<void(const EventList&, std::uintptr_t refCon)>;
// Called on the service's receive thread for a virtual destination.
using DestinationReceiveHandler = std::function<void(const EventList&)>;

// Incoming events a service lost, and whether that count is exact (false: it
// holds losses of unknown size, one each, so it is only a minimum).
struct LostInput {
  std::uint64_t count = 0;
  bool exact = true;
  friend bool operator==(const LostInput&, const LostInput&) = default;
};

// The MIDI system as the engine sees it. Every call but the receive and
// notification callbacks may come from any thread; sends come from both the
// main thread and the receive thread.
class MIDIServices {
 public:
  virtual ~MIDIServices() = default;

  virtual Status createClient(std::string_view name, NotificationHandler onNotification, ObjectRef& client) = 0;
  // Stops every callback of the client's ports before it returns; removes them.
  virtual Status disposeClient(ObjectRef client) = 0;

  virtual Status createInputPort(ObjectRef client, std::string_view name, Protocol protocol,
                                 InputReceiveHandler onReceive, ObjectRef& port) = 0;
  virtual Status createOutputPort(ObjectRef client, std::string_view name, ObjectRef& port) = 0;
  virtual Status createSource(ObjectRef client, std::string_view name, Protocol protocol, ObjectRef& source) = 0;
  virtual Status createDestination(ObjectRef client, std::string_view name, Protocol protocol,
                                   DestinationReceiveHandler onReceive, ObjectRef& destination) = 0;

  virtual Status setIntegerProperty(ObjectRef object, IntegerProperty property, std::int32_t value) = 0;
  virtual Status getIntegerProperty(ObjectRef object, IntegerProperty property, std::int32_t& value) = 0;
  virtual Status getStringProperty(ObjectRef object, StringProperty property, std::string& value) = 0;
  virtual Status setStringProperty(ObjectRef object, StringProperty property, std::string_view value) = 0;

  virtual std::size_t sourceCount() = 0;
  virtual ObjectRef source(std::size_t index) = 0;  // 0 when out of range
  virtual std::size_t destinationCount() = 0;
  virtual ObjectRef destination(std::size_t index) = 0;

  virtual Status endpointEntity(ObjectRef endpoint, ObjectRef& entity) = 0;
  virtual Status entityDevice(ObjectRef entity, ObjectRef& device) = 0;

  virtual Status connectSource(ObjectRef inputPort, ObjectRef source, std::uintptr_t refCon) = 0;
  virtual Status disconnectSource(ObjectRef inputPort, ObjectRef source) = 0;

  // Sends through an output port to a destination. A long list may go out in
  // parts, with another thread's send to the same destination between them:
  // callers that mind (a SysEx must stay whole) keep such sends apart.
  virtual Status send(ObjectRef outputPort, ObjectRef destination, const EventList& list) = 0;
  // Delivers a list to the listeners of one of our own virtual sources.
  virtual Status received(ObjectRef virtualSource, const EventList& list) = 0;

  // The host clock the time stamps use.
  virtual HostTime hostTime() const = 0;
  // Returns once the host clock has reached `time`.
  virtual void sleepUntil(HostTime time) const {
    const timespec until{static_cast<time_t>(time / 1'000'000'000), static_cast<long>(time % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }

  // A port of a hardware device (a sound card's or a USB interface's MIDI
  // port): what is sent there leaves on a MIDI cable, and the port refuses
  // events while the bytes waiting for the cable fill its buffer.
  virtual bool isHardwarePort(ObjectRef /*destination*/) { return false; }

  // Readies a destination for sends through an output port, so that the
  // first send to it does no set-up work; the send does it otherwise.
  virtual void prepareDestination(ObjectRef /*outputPort*/, ObjectRef /*destination*/) {}

  // Incoming events the service had to discard before it could deliver them,
  // counted since it started; the count never goes down. A loss the system
  // doesn't say the size of counts as one, and `exact` is false while the
  // count holds one (it is then only a minimum) and true again once the
  // system has told their sizes after all. Both are read at one moment, so
  // `exact` always speaks of the count beside it.
  virtual LostInput lostInput() const { return {}; }
  std::uint64_t lostInputCount() const { return lostInput().count; }
  bool knowsLostInputCount() const { return lostInput().exact; }
  // Read on the receive thread, inside a receive callback: the losses of
  // input (each one, whatever it took, from whichever source) that lie before
  // the list being delivered, so that a receiver knows which messages a loss
  // broke. A loss is counted in `lostInput` as soon as the system reports it,
  // which may be before events read ahead of it are delivered; here it counts
  // only once delivery has passed its place. Never goes down; no list holds one.
  virtual std::uint64_t inputLossesPassed() const { return lostInput().count; }

  // The system's reason, in words for the user, why the last creation of the client or
  // of a port failed; empty when the system gave none. The status stays the code.
  virtual std::string setupFailureReason() const { return {}; }
};

}  // namespace korvane::midi
