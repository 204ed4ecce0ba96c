#pragma once
// Keeps a SysEx message whole on its way to one destination.
//
// A SysEx that comes in pieces (a long message from hardware, read as it
// arrives) goes out piece by piece. Any other message written between two
// pieces, but a one-byte real-time one, would end it for every receiver. So
// while one source's SysEx is open toward the destination, the messages of
// other sources (other routes, and Korvane's own sends) wait here, in the
// order they came, and go out right after its end; real-time messages
// (clock, start, continue, stop, active sensing, reset) pass at once.
//
// The wait is bounded: when the first message held has waited `holdLimit`,
// or `capacity` messages are held, the SysEx is ended where it stands (an end
// packet goes out, the rest of it is dropped when it comes) and counted as
// cut; the messages held then go out.
//
// Traffic without SysEx goes straight through while nothing is held: two
// atomic operations besides the send. Sends happen with no lock held. Storage
// is reserved when the gate is made, on the main thread; nothing is allocated
// afterwards.

#include "platform/midi/MIDIServices.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace korvane {

class DestinationGate {
 public:
  // Writes words to the destination (any thread, no lock of the gate held).
  using Send = std::function<midi::Status(std::span<const std::uint32_t>)>;

  static constexpr std::size_t capacity = 1024;  // messages held at most
  // How long a message may be held. A 2 KiB message at MIDI's wire speed
  // (3,125 bytes a second) takes 0.66 s, so SysEx from hardware passes whole;
  // one that stalls or never ends holds the others up for 1 s at most.
  static constexpr midi::HostTime holdLimit = 1'000'000'000;

  explicit DestinationGate(Send send);
  DestinationGate(const DestinationGate&) = delete;
  DestinationGate& operator=(const DestinationGate&) = delete;

  // What a caller knows of its words from building them.
  struct Shape {
    bool hasSysEx = false;        // a SysEx packet among them
    std::uint32_t openSysEx = 0;  // the last packet, when they end inside a SysEx (else 0)
  };
  static Shape shapeOf(std::span<const std::uint32_t> words);

  // Sends a source's messages, in order, or holds those that must wait (and
  // sends what they let through). The first failure of the sends made, or ok.
  midi::Status submit(midi::ObjectRef source, std::span<const std::uint32_t> words, Shape shape, midi::HostTime now);
  // Ends a wait past its limit when no traffic came to do it (each drain).
  midi::Status expire(midi::HostTime now);
  // SysEx messages cut short since the last call.
  std::uint64_t takeCutCount();

 private:
  struct Held {
    midi::ObjectRef source = 0;
    std::uint32_t word0 = 0, word1 = 0;
    midi::HostTime since = 0;
  };
  // Under lock_: the sending thread's steps.
  midi::Status sendAsSender(std::unique_lock<std::mutex>& lock, midi::ObjectRef source,
                            std::span<const std::uint32_t> words, Shape shape, midi::HostTime now);
  midi::Status flushHeld(std::unique_lock<std::mutex>& lock, midi::HostTime now);
  void takeRun(midi::HostTime now);
  bool eligible(midi::ObjectRef source, std::uint32_t word0) const;
  bool dropsAsCut(midi::ObjectRef source, std::uint32_t word0);
  void advance(midi::ObjectRef source, std::uint32_t word0);
  void cutOpenSysEx();
  void endSending();
  bool holdAll(midi::ObjectRef source, std::span<const std::uint32_t> words, midi::HostTime now);
  midi::Status sendInSlices(std::span<const std::uint32_t> words);
  midi::Status passRealtime(std::span<const std::uint32_t> words);
  midi::Status resume(midi::HostTime now);

  Send send_;
  // The fast path's state: `closed` set while the gate decides under its
  // lock (something held, a SysEx open, or a thread sending in order); the
  // low bits count sends under way on the fast path.
  std::atomic<std::uint32_t> flow_{0};
  static constexpr std::uint32_t closed = 0x80000000u;

  std::mutex lock_;
  std::condition_variable changed_;  // room made, or the sending thread done
  int waiting_ = 0;                  // threads waiting on changed_
  // Under lock_:
  bool sending_ = false;  // a thread sends in order (the held messages, its own)
  std::thread::id sender_;
  bool open_ = false;  // `owner_`'s SysEx is open toward the destination
  midi::ObjectRef owner_ = 0;
  std::uint32_t ownerGroup_ = 0;
  std::vector<Held> held_;          // in arrival order; `capacity` reserved
  std::vector<std::uint32_t> run_;  // what the sending thread sends next
  std::array<midi::ObjectRef, 4> cutSources_{};  // whose cut SysEx's rest is dropped
  std::size_t cutSourceCount_ = 0;
  std::uint64_t cut_ = 0;
};

}  // namespace korvane
