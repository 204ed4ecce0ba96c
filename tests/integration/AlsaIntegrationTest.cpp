// The ALSA layer (and the engine on it) against a real kernel sequencer:
// Midi Through (client 14) and two virmidi cards whose raw MIDI devices act
// as the two ends of a MIDI cable. Every test skips where /dev/snd/seq is
// missing; tests/integration/run-alsa-vm.sh runs the whole program in the VM.
#include "engine/Endpoints.h"
#include "platform/midi/alsa/AlsaMIDIServices.h"
#include "tests/integration/AlsaSeqPeer.h"
#include "tests/integration/ThreadAllocations.h"
#ifdef KORVANE_ALSA_WITH_ENGINE
#include "engine/DestinationGate.h"
#include "engine/MIDIEngine.h"
#endif

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace korvane::alsatest {
namespace {

using midi::NotificationID;
using midi::ObjectRef;
using midi::alsa::AlsaMIDIServices;

// Expands to an if statement whose GTEST_SKIP returns from the test body, so it has to come before
// any step that opens the sequencer; the semicolon at each use ends the statement.
#define REQUIRE_SEQUENCER() \
  if (!sequencerPresent()) GTEST_SKIP() << "no /dev/snd/seq (run through the alsa-vm ctest)"

// A copy, so a listing made in the same expression cannot leave it dangling.
std::optional<EndpointInfo> byName(const std::vector<EndpointInfo>& list, const std::string& name) {
  for (const auto& info : list) {
    if (info.name == name) return info;
  }
  return std::nullopt;
}

// The layer alone, set up as engine start-up does, recording notifications.
struct LayerFixture {
  // Declared first, so it is destroyed last, after the mutex and vectors its handlers use; this is
  // why the destructor disposes the client explicitly.
  AlsaMIDIServices services;
  // Zero means not created; start fills these in order, and a failed assertion leaves the later
  // ones at zero.
  ObjectRef client = 0, input = 0, output = 0, source = 0, destination = 0;
  std::mutex lock;
  std::vector<NotificationID> notifications;
  // One entry per received packet: the refCon given when the source was connected, and the
  // packet's 32-bit words copied out of the event list.
  std::vector<std::pair<std::uintptr_t, std::vector<std::uint32_t>>> received;

  // The receive thread must stop before the members its handlers touch go.
  ~LayerFixture() {
    if (client != 0) services.disposeClient(client);
  }

  // The client comes first because every port, source and destination is created under it. An
  // ASSERT_EQ in this void member returns only from start, so a failure ends the setup there.
  void start() {
    // Both handlers lock the same mutex the test thread takes when reading the vectors they fill.
    ASSERT_EQ(services.createClient("Korvane", [this](const midi::Notification& n) {
      std::lock_guard guard(lock);
      notifications.push_back(n.messageID);
    }, client), midi::status::ok);
    ASSERT_EQ(services.createInputPort(client, "Input", midi::Protocol::midi1,
                                       [this](const midi::EventList& list, std::uintptr_t refCon) {
                                         std::lock_guard guard(lock);
                                         for (const auto packet : list)
                                           received.emplace_back(refCon, std::vector<std::uint32_t>(
                                                                             packet.words.begin(), packet.words.end()));
                                       }, input), midi::status::ok);
    ASSERT_EQ(services.createOutputPort(client, "Output", output), midi::status::ok);
    ASSERT_EQ(services.createSource(client, "Korvane Out", midi::Protocol::midi1, source), midi::status::ok);
    // Data sent to the public destination is discarded; only the private input records what
    // arrives.
    ASSERT_EQ(services.createDestination(client, "Korvane In", midi::Protocol::midi1, [](const midi::EventList&) {},
                                         destination), midi::status::ok);
  }
  // Swaps in an empty vector under the lock, so each call returns only what arrived since the
  // previous call.
  std::vector<NotificationID> takeNotifications() {
    std::lock_guard guard(lock);
    return std::exchange(notifications, {});
  }
};

TEST(AlsaSequencer, StartUpShowsPublicEndpointsAndHidesPrivatePorts) {
  REQUIRE_SEQUENCER();
  LayerFixture korvane;
  korvane.start();
  // A second client, used to look at Korvane as any other program would.
  Peer other("Observer", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE);
  snd_seq_client_info_t* clientInfo = nullptr;
  snd_seq_client_info_alloca(&clientInfo);
  ASSERT_EQ(snd_seq_get_any_client_info(other.seq(), korvane.services.clientNumber(), clientInfo), 0);
  EXPECT_STREQ(snd_seq_client_info_get_name(clientInfo), "Korvane");

  snd_seq_port_info_t* portInfo = nullptr;
  snd_seq_port_info_alloca(&portInfo);
  snd_seq_port_info_set_client(portInfo, korvane.services.clientNumber());
  // Port -1 makes snd_seq_query_next_port begin at the client's first port.
  snd_seq_port_info_set_port(portInfo, -1);
  std::map<std::string, unsigned> caps;
  while (snd_seq_query_next_port(other.seq(), portInfo) == 0)
    caps[snd_seq_port_info_get_name(portInfo)] = snd_seq_port_info_get_capability(portInfo);
  // Public ports need the access capability and the subscription capability together: the read
  // pair on the source, the write pair on the destination.
  const unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
  const unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
  EXPECT_EQ(caps["Korvane Out"] & readable, readable);
  EXPECT_EQ(caps["Korvane In"] & writable, writable);
  for (const char* privatePort : {"Input", "Output"}) {
    ASSERT_TRUE(caps.count(privatePort)) << privatePort;
    EXPECT_EQ(caps[privatePort] & (SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE), 0u) << privatePort;
    EXPECT_NE(caps[privatePort] & SND_SEQ_PORT_CAP_NO_EXPORT, 0u) << privatePort;
  }
  // Others can subscribe to the public ports but not to the private ones.
  int inputPort = -1, outputPort = -1, client = -1;
  ASSERT_TRUE(korvane.services.addressOf(korvane.input, client, inputPort));
  ASSERT_TRUE(korvane.services.addressOf(korvane.output, client, outputPort));
  // Connecting needs the subscription capability, so both calls on private ports must fail with a
  // negative result, while those on the public ports below return 0.
  EXPECT_LT(snd_seq_connect_to(other.seq(), other.port, client, inputPort), 0);
  EXPECT_LT(snd_seq_connect_from(other.seq(), other.port, client, outputPort), 0);
  int sourcePort = -1, destinationPort = -1;
  ASSERT_TRUE(korvane.services.addressOf(korvane.source, client, sourcePort));
  ASSERT_TRUE(korvane.services.addressOf(korvane.destination, client, destinationPort));
  EXPECT_EQ(snd_seq_connect_from(other.seq(), other.port, client, sourcePort), 0);
  EXPECT_EQ(snd_seq_connect_to(other.seq(), other.port, client, destinationPort), 0);

  // Our private ports are never listed; the public ones are, with no entity.
  const auto sources = listSources(korvane.services);
  const auto destinations = listDestinations(korvane.services);
  EXPECT_FALSE(byName(sources, "Input"));
  EXPECT_FALSE(byName(destinations, "Output"));
  ASSERT_TRUE(byName(sources, "Korvane Out"));
  EXPECT_EQ(byName(sources, "Korvane Out")->ref, korvane.source);
  EXPECT_EQ(byName(sources, "Korvane Out")->kind, PortKind::virtualPort);
  ASSERT_TRUE(byName(destinations, "Korvane In"));
  EXPECT_EQ(byName(destinations, "Korvane In")->entity, 0u);
}

TEST(AlsaSequencer, ListingClassifiesKernelAndApplicationPorts) {
  REQUIRE_SEQUENCER();
  LayerFixture korvane;
  korvane.start();
  Peer app("Some Synth", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                             SND_SEQ_PORT_CAP_SUBS_WRITE);
  const auto sources = listSources(korvane.services);
  const auto destinations = listDestinations(korvane.services);
  for (const auto& info : sources) std::printf("  source %-28s kind %-8s id %11d entity %u\n", info.name.c_str(),
                                               std::string(rawValue(info.kind)).c_str(), info.uniqueID, info.entity);
  for (const auto& info : destinations) std::printf("  dest   %-28s kind %-8s id %11d entity %u\n", info.name.c_str(),
                                                    std::string(rawValue(info.kind)).c_str(), info.uniqueID, info.entity);
  const auto throughOut = byName(sources, "Midi Through Port-0");
  const auto throughIn = byName(destinations, "Midi Through Port-0");
  ASSERT_TRUE(throughOut && throughIn);
  // Midi Through's port is both a source and a destination: both sides are iac and share one
  // nonzero entity, yet keep distinct refs and unique IDs.
  EXPECT_EQ(throughOut->kind, PortKind::iac);
  EXPECT_EQ(throughIn->kind, PortKind::iac);
  EXPECT_NE(throughOut->entity, 0u);
  EXPECT_EQ(throughOut->entity, throughIn->entity);
  EXPECT_NE(throughOut->ref, throughIn->ref);
  EXPECT_NE(throughOut->uniqueID, throughIn->uniqueID);
  for (const char* card : {"VirMIDI 0-0", "VirMIDI 1-0"}) {
    ASSERT_TRUE(byName(sources, card)) << card;
    EXPECT_EQ(byName(sources, card)->kind, PortKind::other) << card;  // a card, not on USB
  }
  // A virtual raw MIDI card has no cable behind its port (the sequencer marks
  // it software): none of these is paced as a hardware device's port.
  for (const char* name : {"Midi Through Port-0", "VirMIDI 0-0", "Some Synth"}) {
    ASSERT_TRUE(byName(destinations, name)) << name;
    EXPECT_FALSE(korvane.services.isHardwarePort(byName(destinations, name)->ref)) << name;
  }
  const auto appOut = byName(sources, "Some Synth");
  ASSERT_TRUE(appOut);
  // A port of an ordinary application is listed as virtual with no entity.
  EXPECT_EQ(appOut->kind, PortKind::virtualPort);
  EXPECT_EQ(appOut->entity, 0u);
  // Unique over both lists, never 0.
  std::set<std::int32_t> ids;
  for (const auto* list : {&sources, &destinations}) {
    for (const auto& info : *list) {
      EXPECT_NE(info.uniqueID, 0) << info.name;
      // insert reports false for an ID already seen, so a duplicate anywhere across sources and
      // destinations fails here.
      EXPECT_TRUE(ids.insert(info.uniqueID).second) << info.name;
    }
  }
}

TEST(AlsaSequencer, UniqueIDsSurviveARestartAndStoredIDsAreRestored) {
  REQUIRE_SEQUENCER();
  std::map<std::string, std::int32_t> first;
  std::int32_t sourceID = 0;
  {
    // This layer lives only in the block; leaving it disposes its client before the second one
    // starts.
    LayerFixture korvane;
    korvane.start();
    for (const auto& info : listSources(korvane.services)) first[info.name] = info.uniqueID;
    ASSERT_EQ(korvane.services.getIntegerProperty(korvane.source, midi::IntegerProperty::uniqueID, sourceID), 0);
  }
  LayerFixture again;
  again.start();
  // XOR with a nonzero constant gives an ID that surely differs from the one just read.
  const std::int32_t stored = sourceID ^ 0x5A5A5A5A;
  EXPECT_EQ(again.services.setIntegerProperty(again.source, midi::IntegerProperty::uniqueID, stored), 0);
  // Both 0 and an ID the source already holds are refused with idNotUnique.
  EXPECT_EQ(again.services.setIntegerProperty(again.destination, midi::IntegerProperty::uniqueID, 0),
            midi::status::idNotUnique);
  EXPECT_EQ(again.services.setIntegerProperty(again.destination, midi::IntegerProperty::uniqueID, stored),
            midi::status::idNotUnique);
  // Only the source given a new ID changes; every other port keeps the ID it had under the first
  // client.
  for (const auto& info : listSources(again.services)) {
    if (info.name == "Korvane Out") {
      EXPECT_EQ(info.uniqueID, stored);
    } else if (first.count(info.name)) {
      EXPECT_EQ(info.uniqueID, first[info.name]) << info.name;
    }
  }
}

TEST(AlsaSequencer, PortsOfOtherProgramsRaiseNotificationsButOurConnectsDoNot) {
  REQUIRE_SEQUENCER();
  LayerFixture korvane;
  korvane.start();
  // Lets start-up notifications arrive, then throws them away.
  std::this_thread::sleep_for(300ms);
  korvane.takeNotifications();
  const auto sources = listSources(korvane.services);
  // Each source's ref also serves as its refCon; the results are not checked.
  for (const auto& info : sources) korvane.services.connectSource(korvane.input, info.ref, info.ref);
  std::this_thread::sleep_for(300ms);
  // Our own connections may raise only subscriptionChanged; an empty list also passes.
  for (auto id : korvane.takeNotifications()) EXPECT_EQ(id, NotificationID::subscriptionChanged);
  {
    // Leaving this block destroys the peer, so its client and port disappear and raise the removal
    // notifications below.
    Peer app("Transient", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    std::this_thread::sleep_for(300ms);
    const auto added = korvane.takeNotifications();
    EXPECT_NE(std::find(added.begin(), added.end(), NotificationID::objectAdded), added.end());
    EXPECT_NE(std::find(added.begin(), added.end(), NotificationID::setupChanged), added.end());
  }
  std::this_thread::sleep_for(300ms);
  const auto removed = korvane.takeNotifications();
  EXPECT_NE(std::find(removed.begin(), removed.end(), NotificationID::objectRemoved), removed.end());
  EXPECT_NE(std::find(removed.begin(), removed.end(), NotificationID::setupChanged), removed.end());
}

TEST(AlsaSequencer, LayerDeliversAConnectedSourceWithItsRefCon) {
  REQUIRE_SEQUENCER();
  LayerFixture korvane;
  korvane.start();
  // Raw MIDI device of the first virmidi card; bytes written to it come out of its sequencer port,
  // VirMIDI 0-0.
  RawMidi card0(0);
  ASSERT_TRUE(card0.ok());
  const auto virmidi = byName(listSources(korvane.services), "VirMIDI 0-0");
  ASSERT_TRUE(virmidi);
  ASSERT_EQ(korvane.services.connectSource(korvane.input, virmidi->ref, 4242), 0);
  // A three-byte note-on followed by a SysEx message with seven data bytes.
  card0.write({0x90, 0x3C, 0x64, 0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7});
  // Waits up to 100 × 10 ms for three packets: the note-on and two SysEx packets.
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard guard(korvane.lock);
      if (korvane.received.size() >= 3) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::lock_guard guard(korvane.lock);
  std::vector<std::uint32_t> words;
  for (const auto& [refCon, packet] : korvane.received) {
    EXPECT_EQ(refCon, 4242u);
    words.insert(words.end(), packet.begin(), packet.end());
  }
  // In the MIDI 1.0 forms of the Universal MIDI Packet, the note-on becomes one 32-bit word, and
  // the seven SysEx data bytes, framing bytes dropped, become a 64-bit start packet carrying six
  // and an end packet carrying one, its unused bytes zero.
  EXPECT_EQ(words, (std::vector<std::uint32_t>{0x20903C64, 0x30160102, 0x03040506, 0x30310700, 0}));
}

// Whether the receive thread got real-time scheduling, once it has started.
bool receiveThreadGoesRealtime(const AlsaMIDIServices& services) {
  // Polls for up to 100 × 10 ms, then reads the flag one last time.
  for (int i = 0; i < 100 && !services.receiveThreadRealtime(); ++i) std::this_thread::sleep_for(10ms);
  return services.receiveThreadRealtime();
}

// A note from another program's port reaches the layer's input.
void expectDeliveredFromAPeer(LayerFixture& korvane) {
  Peer sender("Plain", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
  const auto source = byName(listSources(korvane.services), "Plain");
  ASSERT_TRUE(source);
  ASSERT_EQ(korvane.services.connectSource(korvane.input, source->ref, 7), 0);
  // SND_SEQ_ADDRESS_SUBSCRIBERS as the destination client sends the event to every port subscribed
  // to the sender's port, here the layer's input.
  snd_seq_addr_t subscribers{};
  subscribers.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  snd_seq_ev_set_noteon(&event, 0, 60, 100);
  ASSERT_GE(sender.send(event, subscribers), 0);
  bool delivered = false;
  // Polls for up to 200 × 10 ms.
  for (int i = 0; i < 200 && !delivered; ++i) {
    {
      std::lock_guard guard(korvane.lock);
      delivered = !korvane.received.empty();
    }
    if (!delivered) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(delivered);
}

// Drops CAP_SYS_NICE from this thread's effective set while it lives (the
// threads it starts inherit that), as for a user without real-time rights.
class WithoutSysNice {
 public:
  WithoutSysNice() {
    // Version 3 describes each capability set as two 32-bit data words, which is why saved_ and
    // reduced hold two elements.
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    // If the current sets can't be read, nothing is changed and dropped() stays false.
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // CAP_SYS_NICE / 32 picks the data word and % 32 the bit within it; only the effective set is
    // cut, so the permitted set still allows the destructor to raise it again.
    reduced[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  // Restores the saved sets only when the constructor changed them.
  ~WithoutSysNice() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  WithoutSysNice(const WithoutSysNice&) = delete;
  WithoutSysNice& operator=(const WithoutSysNice&) = delete;
  bool dropped() const { return dropped_; }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

TEST(AlsaSequencer, TheReceiveThreadRunsAtRealTimePriorityWherePermittedAndQuietlyWithoutIt) {
  REQUIRE_SEQUENCER();
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &limit), 0);
  {
    LayerFixture korvane;
    korvane.start();
    // Root stands in for CAP_SYS_NICE here.
    const bool permitted = geteuid() == 0 || limit.rlim_cur > 0;
    EXPECT_EQ(receiveThreadGoesRealtime(korvane.services), permitted);
  }
  // Refused: no capability and a limit of 0. The layer starts all the same and delivers.
  const rlimit none{0, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &none), 0);
  // The deleter puts the saved limits back when the test returns, including after a failed ASSERT.
  const std::unique_ptr<const rlimit, void (*)(const rlimit*)> restore(&limit, [](const rlimit* saved) {
    setrlimit(RLIMIT_RTPRIO, saved);
  });
  {
    // Declared before the fixture, so the fixture and its receive thread are destroyed first and
    // the capability comes back last.
    const WithoutSysNice refused;
    LayerFixture korvane;
    korvane.start();
    // Gives the receive thread time to try for real-time scheduling.
    std::this_thread::sleep_for(100ms);
    // As root the limit of 0 does not apply, so there the capability must really have been
    // dropped.
    EXPECT_TRUE(geteuid() != 0 || refused.dropped());
    EXPECT_FALSE(korvane.services.receiveThreadRealtime());
    expectDeliveredFromAPeer(korvane);
  }
}

// Threads made from here on while it lives get a stack of `bytes`, as under `ulimit -s`.
class WithThreadStacksOf {
 public:
  explicit WithThreadStacksOf(std::size_t bytes) {
    pthread_attr_t small;
    pthread_attr_init(&small);
    // Each step runs only if the one before it succeeded; set_ is true only once the new default
    // is in place.
    set_ = pthread_getattr_default_np(&saved_) == 0 && pthread_attr_setstacksize(&small, bytes) == 0 &&
           pthread_setattr_default_np(&small) == 0;
    pthread_attr_destroy(&small);
  }
  ~WithThreadStacksOf() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  WithThreadStacksOf(const WithThreadStacksOf&) = delete;
  WithThreadStacksOf& operator=(const WithThreadStacksOf&) = delete;
  bool set() const { return set_; }

 private:
  pthread_attr_t saved_{};
  bool set_ = false;
};

// With a stack as small as `ulimit -s 256` gives, the receive thread starts
// (touching only the stack it has) and delivers.
TEST(AlsaSequencer, TheReceiveThreadStartsAndDeliversOnASmallStack) {
  REQUIRE_SEQUENCER();
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's own state of a thread doesn't fit a stack this small";
#endif
  // 256 KiB.
  const WithThreadStacksOf small(256 * 1024);
  ASSERT_TRUE(small.set());
  LayerFixture korvane;
  korvane.start();
  expectDeliveredFromAPeer(korvane);
}

#ifdef KORVANE_ALSA_WITH_ENGINE
#include "tests/integration/AlsaEngineIntegration.inc"
#endif

}  // namespace
}  // namespace korvane::alsatest
