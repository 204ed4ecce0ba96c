// The ALSA layer's count of lost input against a real kernel sequencer, with
// the kernel's counts hidden for one overflow (a bind mount over
// /proc/asound/seq/clients, as root in the alsa-vm VM) and readable for the
// next. Skips where there is no sequencer or the file can't be hidden.
#include "platform/midi/alsa/AlsaInputPool.h"
#include "platform/midi/alsa/AlsaMIDIServices.h"
#include "tests/integration/AlsaSeqPeer.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace korvane::alsatest {
namespace {

using midi::ObjectRef;
using midi::alsa::AlsaMIDIServices;
using midi::alsa::sequencerClientsFile;

template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Korvane's input port connected to a flooding program, and a way to hold
// its receive thread (in the notification of another port of the flooder)
// while the flood overflows the kernel's input queue.
struct OverflowRig {
  std::atomic<bool> hold{false}, held{false}, release{false};
  std::atomic<std::size_t> received{0};
  std::size_t sent = 0;
  int extraPorts = 0;
  Peer flooder{"Flooder", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ};
  AlsaMIDIServices services;  // after what its receive thread touches, so it stops first
  ObjectRef client = 0, input = 0;

  ~OverflowRig() {
    release = true;
    if (client != 0) services.disposeClient(client);
  }

  void start() {
    ASSERT_EQ(services.createClient("Korvane", [this](const midi::Notification&) {
      if (!hold.exchange(false)) return;
      held = true;
      while (!release.load()) std::this_thread::sleep_for(1ms);
    }, client), midi::status::ok);
    ASSERT_EQ(services.createInputPort(client, "Input", midi::Protocol::midi1,
                                       [this](const midi::EventList& list, std::uintptr_t) {
                                         for (const auto packet : list) received += packet.words.size();
                                       }, input), midi::status::ok);
    ObjectRef source = 0;
    for (std::size_t i = 0; i < services.sourceCount(); ++i) {
      std::string name;
      if (services.getStringProperty(services.source(i), midi::StringProperty::name, name) == midi::status::ok &&
          name == "Flooder")
        source = services.source(i);
    }
    ASSERT_NE(source, 0u);
    ASSERT_EQ(services.connectSource(input, source, 1), midi::status::ok);
    std::this_thread::sleep_for(300ms);
  }

  void sendNotes(std::size_t count) {
    snd_seq_addr_t subscribers{};
    subscribers.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
    for (std::size_t i = 0; i < count; ++i) {
      snd_seq_event_t event;
      snd_seq_ev_clear(&event);
      snd_seq_ev_set_noteon(&event, 0, i % 128, 100);
      flooder.send(event, subscribers);  // one the full queue refuses is lost too
      ++sent;
    }
  }

  // Holds the receive thread, floods, lets it go and waits until it has read
  // the overflow and what came after.
  void overflow() {
    const std::uint64_t before = services.inputOverflows();
    hold = true;
    held = false;
    release = false;
    const std::string name = "Another " + std::to_string(++extraPorts);
    snd_seq_create_simple_port(flooder.seq(), name.c_str(), SND_SEQ_PORT_CAP_READ, SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_TRUE(waitUntil([&] { return held.load(); }, 10s));
    sendNotes(6000);
    release = true;
    std::this_thread::sleep_for(300ms);
    sendNotes(100);
    ASSERT_TRUE(waitUntil([&] { return services.inputOverflows() > before; }, 10s));
    // Then until nothing more comes for a while.
    std::size_t last = received.load();
    int quiet = 0;
    waitUntil([&] {
      const std::size_t now = received.load();
      quiet = now == last ? quiet + 1 : 0;
      last = now;
      return quiet >= 60;
    }, 20s);
  }
};

TEST(AlsaOverflowCount, AnOverflowCountedWhileTheKernelsCountsWereHiddenIsSettledByTheNextOne) {
  if (!sequencerPresent()) GTEST_SKIP() << "no /dev/snd/seq (run through the alsa-vm ctest)";
  OverflowRig rig;
  rig.start();
  if (::mount("/dev/null", sequencerClientsFile, nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "can't hide " << sequencerClientsFile << " here (needs root)";
  rig.overflow();
  ::umount2(sequencerClientsFile, 0);
  std::printf("  hidden: sent %zu, received %zu, lost count %llu, exact: %s\n", rig.sent, rig.received.load(),
              static_cast<unsigned long long>(rig.services.lostInputCount()),
              rig.services.knowsLostInputCount() ? "yes" : "no");
  EXPECT_EQ(rig.services.lostInputCount(), 1u);
  EXPECT_FALSE(rig.services.knowsLostInputCount());

  rig.overflow();
  const std::size_t lost = rig.sent - rig.received.load();
  std::printf("  readable: sent %zu, received %zu, lost %zu, lost count %llu, overflows %llu, exact: %s\n", rig.sent,
              rig.received.load(), lost, static_cast<unsigned long long>(rig.services.lostInputCount()),
              static_cast<unsigned long long>(rig.services.inputOverflows()),
              rig.services.knowsLostInputCount() ? "yes" : "no");
  EXPECT_EQ(rig.services.inputOverflows(), 2u);
  EXPECT_TRUE(rig.services.knowsLostInputCount());
  EXPECT_EQ(rig.services.lostInputCount(), lost);
}

}  // namespace
}  // namespace korvane::alsatest
