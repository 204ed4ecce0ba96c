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
// The wait ends when the open SysEx stalls (no piece of it for `stallLimit`),
// when the hold is full, or when the owner of the gate says the SysEx can't
// arrive whole (its route went, its input lost some of it, Korvane quits):
// the SysEx is then ended where it stands (an end packet goes out before
// anything else) and counted as cut, and the messages held go out. What
// the gate knows of the destination it learns from the packets it sends, by
// one rule (what each SysEx packet leaves open and needs open), for held
// messages and for the sender's own: a continuation or end whose source has
// no SysEx open there (the rest of a cut message) is never sent.
//
// What was held goes out paced (`releaseBurst` at once, then `releasePerSecond`),
// so that a long hold doesn't flood the destination, and whichever thread
// releases it goes back to its own work between slices; messages that come
// meanwhile wait behind those held, real-time ones pass. To a hardware port
// the release goes no faster than its MIDI cable carries (`cableBurst` bytes
// at once, then `midi::cableBytesPerSecond`): the kernel's buffer there holds
// only a few KiB and refuses what comes while it is full; for the same reason a
// full hold there fails newcomers instead of releasing more at once.
//
// A held message's result (sent, failed, or dropped as the rest of a cut
// SysEx) goes to its batch through `Report`, once all of that batch's held
// messages are settled; the caller whose words were held is told so, and
// whoever happens to send them later is not handed their result. Results are
// reported by range of batches (those settled one after another with the same
// status), so that a full hold's release makes a few reports, not one a batch.
// A report the owner can't take yet is kept, and nothing more held goes out
// until it has taken it (its tick tries again).
//
// Traffic without SysEx goes straight through while nothing is held: two
// atomic operations besides the send; Korvane's own sends (source 0) always
// go in order. Sends happen with no lock held. A thread that finds the hold
// full while another sends waits for that sender's next run on its turn, a
// lock that lends the waiter's priority to the sender, so the real-time
// receive thread never waits behind a main thread that can't run. Storage
// is reserved when the gate is made, on the main thread; nothing is allocated
// afterwards.

#include "platform/midi/MIDIServices.h"
#include "platform/midi/PriorityInheritingMutex.h"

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
  // Held messages settled: those of the batches `first` to `last` that were
  // still held went with `status` (batch 0 is never reported). `follows`: no
  // held message was passed over since the gate's last report, so the two
  // ranges may be read as one.
  struct Settled {
    std::uint64_t first = 0, last = 0;
    midi::Status status = midi::status::ok;
    bool follows = false;
    friend bool operator==(const Settled&, const Settled&) = default;
  };
  // False: the range couldn't be taken now; the gate offers it again later.
  using Report = std::function<bool(const Settled&)>;

  // What the hold may keep: a whole 64 KiB SysEx arriving behind another one
  // (10,923 packets of six bytes) and as many other messages besides. A held
  // message takes 24 bytes (its batch, source and two words); one of more
  // than two words takes one such place for every two.
  static constexpr std::size_t sysexPacketsOf64KiB = (64 * 1024 + 5) / 6;
  static constexpr std::size_t holdCapacity = 2 * sysexPacketsOf64KiB;  // places: 21,846
  static constexpr std::size_t heldMessageBytes = 24;
  static constexpr std::size_t holdBytes = holdCapacity * heldMessageBytes;
  // The pace of a release: this many held messages at once, then this many a
  // second (a receiver reading at MIDI's pace on a busy machine keeps up).
  static constexpr std::size_t releaseBurst = 512;
  static constexpr std::size_t releasePerSecond = 16'000;
  // To a hardware port, in bytes: a quarter of the kernel's 4 KiB buffer at
  // once, which leaves room for what passes at once (real-time messages, the
  // open SysEx's own pieces); then the cable's pace.
  static constexpr std::size_t cableBurst = 1024;
  // How long the open SysEx may go without a piece before the wait ends. At
  // MIDI's wire speed a piece comes every few milliseconds, however long the
  // message is.
  static constexpr midi::HostTime stallLimit = 1'000'000'000;

  // `anyNeedsTick`, if given, is set whenever this gate comes to need the tick, so that
  // the owner of many gates can skip them all while none does. `cable`: the
  // destination is a hardware port, paced by its cable.
  DestinationGate(Send send, Report report, std::atomic<bool>* anyNeedsTick = nullptr, bool cable = false);
  DestinationGate(const DestinationGate&) = delete;
  DestinationGate& operator=(const DestinationGate&) = delete;

  struct Outcome {
    midi::Status status = midi::status::ok;  // the first failure of the words settled now
    bool held = false;                       // some wait: their result goes to `Report` later
    // When held: all but the real-time ones wait, from the list's first on,
    // except that the source's open SysEx went out to its end first.
    bool sysexWentFirst = false;
    // When held: the batch this gate took before this one (real-time ones
    // aside) waited whole too, so the two may be recorded as one range.
    bool follows = false;
  };
  // Sends a source's messages, in order, or holds those that must wait (and
  // sends what they let through). `batch` is what their results are reported
  // under (0: none).
  Outcome submit(midi::ObjectRef source, std::uint64_t batch, std::span<const std::uint32_t> words,
                 midi::HostTime now);
  // The same for messages of one and two words whose SysEx packets the caller
  // has listed (the index of each one's first word, in order): the gate reads
  // those packets, and the words right after an open one, not every word.
  Outcome submit(midi::ObjectRef source, std::uint64_t batch, std::span<const std::uint32_t> words,
                 std::span<const std::uint32_t> sysexAt, midi::HostTime now) {
    if (words.empty()) return {};
    return pass(source, batch, words, Places{!sysexAt.empty(), false, true, sysexAt}, now);
  }

  // Something for the tick: messages held, or cuts not yet counted. Lock-free.
  bool needsTick() const { return needsTick_.load(std::memory_order_acquire); }
  // Ends a stalled wait when no traffic came to do it, and goes on with a
  // release; returns the SysEx messages cut short since the last call.
  std::uint64_t tick(midi::HostTime now);

  // Ends each SysEx whose source (0: Korvane's own sends) `ends` says can't
  // go on with it whole, where it stands: the one open toward the destination
  // (its end sent before anything else) and any still waiting in the hold
  // whose end isn't held yet (none of it sent). Each counts as cut and its
  // rest never goes out, so nothing waits for it. Never waits: when another
  // thread is sending, that thread (or the tick) sends the end.
  void cutOpenSysEx(const std::function<bool(midi::ObjectRef source)>& ends, midi::HostTime now);
  // For a gate no route reaches any more: ends a SysEx left open there once
  // it stalled (no source goes on with it).
  void settleRetired(midi::HostTime now);
  // Nothing held, nobody sending, nothing open, no end or cut owed: the gate can go.
  bool idle();
  // The last word to the destination (before its port closes): waits for a
  // thread sending, ends the open SysEx as cut, and sends what is held: all
  // at once, or to a hardware port at its cable's pace, called again until
  // it says nothing is left. From `deadline` on, what the pace didn't let
  // out is settled as failed, unsent. Returns the cuts not yet counted and,
  // while something is left, when to call again.
  struct Closing {
    std::uint64_t cuts = 0;
    midi::HostTime again = 0;  // 0: done
  };
  Closing close(midi::HostTime now, midi::HostTime deadline);

 private:
  struct Held {
    std::uint64_t batch = 0;
    midi::ObjectRef source = 0;
    std::uint32_t word0 = 0, word1 = 0;  // a tail: the third and fourth words of the message before
    bool tail = false;                   // the rest of a message of more than two words
    bool dropped = false;                // the rest of a cut SysEx, not sent (held: the start of one cut while held)
    bool afterKept = false;              // in a run: a held message that stays was passed over just before
    bool unsent = false;                 // in a run: left when quitting ran out of time, not sent
  };
  // Where a list's SysEx packets are: listed by the caller, or to be found word by word.
  struct Places {
    bool any = false;     // a SysEx packet may be among the words
    bool longer = false;  // a message of more than two words may be among them
    bool listed = false;  // `at` lists every SysEx packet
    std::span<const std::uint32_t> at;
  };
  struct Carry {  // the result so far of a batch whose held messages went out in parts
    std::uint64_t batch = 0;
    midi::Status status = midi::status::ok;
  };

  Outcome pass(midi::ObjectRef source, std::uint64_t batch, std::span<const std::uint32_t> words, const Places& places,
               midi::HostTime now);
  // Under lock_: the sending thread's steps.
  using Lock = std::unique_lock<midi::PriorityInheritingMutex>;
  Outcome sendAsSender(Lock& lock, midi::ObjectRef source, std::uint64_t batch, std::span<const std::uint32_t> words,
                       const Places& places, midi::HostTime now);
  void flushHeld(Lock& lock, midi::HostTime now);
  void sendHeld(Lock& lock, midi::HostTime now);
  void takeRun(midi::HostTime now);
  void sendRun();
  void settle(Settled& range, std::uint64_t batch, midi::Status status, bool complete, bool afterKept);
  void deliver(const Settled& range);
  bool offerKept();
  std::size_t costOf(std::uint32_t word0) const;
  bool eligible(midi::ObjectRef source) const { return !open_ || owner_ == source; }
  bool continuesNothing(midi::ObjectRef source, std::uint32_t word0) const;
  void advance(midi::ObjectRef source, std::uint32_t word0, midi::HostTime now);
  bool stalled(midi::HostTime now) const;
  void cutOpenSysEx();
  bool cutHeldSysEx(const std::function<bool(midi::ObjectRef source)>& ends);
  bool anotherSending();
  void refillBudget(midi::HostTime now);
  void becomeSender();
  void endSending();
  bool holdAll(midi::ObjectRef source, std::uint64_t batch, std::span<const std::uint32_t> words,
               std::size_t& count);
  void noteHeld(Outcome& outcome, std::uint64_t batch, std::span<const std::uint32_t> before);
  void noteSentDirectly(std::uint64_t batch) {
    if (batch != 0) lastHeldWhole_ = false;
  }
  std::uint32_t ownSendsInFlight() const;
  midi::Status passRealtime(std::span<const std::uint32_t> words);
  void resume(midi::HostTime now);
  void setNeedsTick(bool needs);

  Send send_;
  Report report_;
  // The fast path's state: `closed` set while the gate decides under its
  // lock (something held, a SysEx open, or a thread sending in order); the
  // low bits count sends under way on the fast path.
  std::atomic<std::uint32_t> flow_{0};
  static constexpr std::uint32_t closed = 0x80000000u;
  std::atomic<bool> needsTick_{false};
  std::atomic<bool>* anyNeedsTick_;

  midi::PriorityInheritingMutex lock_;
  // Held by the thread sending in order (never with lock_ wanted by a thread
  // waiting for it): a thread that waits for room takes it once, lending the
  // sender its priority; the sender lets go of it after each run while one waits.
  midi::PriorityInheritingMutex turn_;
  std::condition_variable_any changed_;  // another thread's send on the fast path done
  int waiting_ = 0;                      // threads waiting for room or for the sending thread
  // Under lock_:
  bool sending_ = false;  // a thread sends in order (the held messages, its own)
  std::thread::id sender_;
  bool open_ = false;  // `owner_`'s SysEx is open toward the destination
  midi::ObjectRef owner_ = 0;
  std::uint32_t ownerGroup_ = 0;
  midi::HostTime lastPiece_ = 0;  // when the open SysEx last had a piece sent
  std::vector<Held> held_;        // in arrival order; reserved for `holdCapacity`
  std::size_t ownerHeld_ = 0;     // held messages of `owner_` (they may go while it is open)
  std::uint64_t cut_ = 0;
  bool lastHeldWhole_ = false;  // the last batch taken (real-time ones aside) waited whole
  bool endOwed_ = false;  // a cut SysEx's end, sent first in the next run
  std::uint32_t endGroup_ = 0;
  // The pace (a budget of messages, or of a cable's bytes), the budget that
  // may go out now, and the time up to which it was refilled.
  const bool cable_;
  const std::size_t burst_;
  const midi::HostTime step_;  // the time in which the budget grows by one
  std::size_t budget_;
  midi::HostTime budgetAt_ = 0;
  bool closing_ = false;   // the port closes: reports are no longer kept, the pace gives way at the deadline
  bool givingUp_ = false;  // the rest is settled unsent
  bool reportsKept_ = false;  // some reports wait to be taken: nothing more held goes
  // The sending thread's alone: the next messages to go, and where its taking stopped.
  std::vector<Held> run_;
  std::uint64_t runStoppedAt_ = 0;  // batch of the first held message the run did not reach (0: none)
  std::array<Carry, 4> carries_{};
  // The sending thread's alone: reports not taken yet, in order (one run's at most).
  std::vector<Settled> kept_;
};

}  // namespace korvane
