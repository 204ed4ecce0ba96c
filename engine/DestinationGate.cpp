#include "engine/DestinationGate.h"

#include "platform/midi/UniversalPacket.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

namespace korvane {

namespace {

using midi::isRealtime;
bool isSysEx(std::uint32_t word0) { return (word0 >> 28) == 3; }
std::uint32_t sysexStatus(std::uint32_t word0) { return (word0 >> 20) & 0xF; }
constexpr std::uint32_t sysexStart = 1, sysexContinue = 2, sysexEnd = 3;
// A SysEx packet that leaves its SysEx open (a start or a continuation), and one that
// needs its SysEx open to be sent (a continuation or an end).
bool leavesOpen(std::uint32_t word0) {
  const std::uint32_t status = sysexStatus(word0);
  return status == sysexStart || status == sysexContinue;
}
bool needsOpen(std::uint32_t word0) {
  const std::uint32_t status = sysexStatus(word0);
  return status == sysexContinue || status == sysexEnd;
}

std::size_t sizeAt(std::span<const std::uint32_t> words, std::size_t i) {
  return std::min(midi::umpWordCount(words[i]), words.size() - i);
}

// What the gate needs to know of a list before it looks at its messages,
// from every word in one pass (no chain from one message to the next, so it
// runs at memory speed). A second word that merely looks like a SysEx sends
// its list down the slow path, which is still right.
struct Kinds {
  bool sysex = false;  // a SysEx packet may be among them
  bool longer = false;  // a message of more than two words may be among them
};
Kinds kindsOf(std::span<const std::uint32_t> words) {
  std::uint32_t sysex = 0, longer = 0;  // not bools, so that the loop vectorises
  for (const std::uint32_t word : words) {
    sysex |= static_cast<std::uint32_t>((word >> 28) == 3);
    longer |= static_cast<std::uint32_t>((word >> 28) > 3);
  }
  return {sysex != 0, longer != 0};
}

// The SysEx packets of one list, in order: from the caller's list of them, or
// found word by word. When every message has one or two words, a word whose
// type is SysEx is always a packet's first (its second word is stepped over
// with it), so the search needs no step from message to message.
class SysExFinder {
 public:
  SysExFinder(std::span<const std::uint32_t> words, bool longer, bool listed, std::span<const std::uint32_t> places)
      : words_(words.data()),
        size_(words.size()),
        place_(places.data()),
        end_(places.data() + places.size()),
        longer_(longer),
        listed_(listed) {}

  // The first SysEx packet at or after the message at `at` (the words' size: none),
  // where `at` is past every packet passed.
  std::size_t next(std::size_t at) const {
    if (listed_) {
      if (place_ == end_) return size_;
      assert(*place_ >= at && *place_ < size_ && isSysEx(words_[*place_]));
      return *place_;
    }
    while (at < size_ && !isSysEx(words_[at])) at += longer_ ? std::min(midi::umpWordCount(words_[at]), size_ - at) : 1;
    return at;
  }
  // The packet `next` found is dealt with.
  void pass() {
    if (listed_) ++place_;
  }

 private:
  const std::uint32_t* words_;
  std::size_t size_;
  const std::uint32_t* place_;  // the first listed packet not passed yet
  const std::uint32_t* end_;
  bool longer_;
  bool listed_;
};

// The gate's own sends go out this many words at a time, so their list fits on the stack.
constexpr std::size_t sliceWords = 64;
// Held messages taken per run: the lock is held for that many at most.
constexpr std::size_t runLength = 128;
// A run settles its batches in this many reports at most: one a batch, and one carried in.
constexpr std::size_t reportsPerRun = runLength + 3;
// A note-on, for what a message usually takes of a release's budget.
constexpr std::uint32_t aNote = 0x20903C40u;
// How often a paced close looks again.
constexpr midi::HostTime closeStep = 10'000'000;

// The fast-path sends under way on this thread, innermost first. A call made
// from inside one of them (a loopback that re-enters the engine) must not
// wait for it to end.
struct InFlight {
  const DestinationGate* gate;
  const InFlight* outer;
};
thread_local const InFlight* inFlightHere = nullptr;

}  // namespace

DestinationGate::DestinationGate(Send send, Report report, std::atomic<bool>* anyNeedsTick, bool cable)
    : send_(std::move(send)),
      report_(std::move(report)),
      anyNeedsTick_(anyNeedsTick),
      cable_(cable),
      burst_(cable ? cableBurst : releaseBurst),
      step_(1'000'000'000 / (cable ? midi::cableBytesPerSecond : releasePerSecond)),
      budget_(burst_) {
  // Every page touched now, on the main thread, so the receive thread never
  // takes a page fault when it first fills the hold.
  static_assert(sizeof(Held) == heldMessageBytes);
  held_.resize(holdCapacity);
  held_.clear();
  run_.resize(runLength + 2);  // an owed end, and the tail of the last message
  run_.clear();
  kept_.resize(reportsPerRun);
  kept_.clear();
}

DestinationGate::Outcome DestinationGate::submit(midi::ObjectRef source, std::uint64_t batch,
                                                 std::span<const std::uint32_t> words, midi::HostTime now) {
  if (words.empty()) return {};
  const Kinds kinds = kindsOf(words);
  return pass(source, batch, words, Places{kinds.sysex, kinds.longer, false, {}}, now);
}

DestinationGate::Outcome DestinationGate::pass(midi::ObjectRef source, std::uint64_t batch,
                                               std::span<const std::uint32_t> words, const Places& places,
                                               midi::HostTime now) {
  if (!places.any && source != 0) {
    // Nothing held, no SysEx open, nobody sending in order: straight through.
    std::uint32_t flow = flow_.load(std::memory_order_acquire);
    while ((flow & closed) == 0) {
      if (flow_.compare_exchange_weak(flow, flow + 1, std::memory_order_acq_rel)) {
        const InFlight mine{this, inFlightHere};
        inFlightHere = &mine;
        const midi::Status status = send_(words);
        inFlightHere = mine.outer;
        // The last send out of a gate closed meanwhile lets the held messages go.
        if (flow_.fetch_sub(1, std::memory_order_acq_rel) == (closed | 1)) resume(now);
        return {status, false};
      }
    }
  }
  Lock lock(lock_);
  for (;;) {
    if (!anotherSending()) return sendAsSender(lock, source, batch, words, places, now);
    // Another thread is sending: ours wait behind what it sends, real-time ones pass.
    std::size_t count = 0;
    if (holdAll(source, batch, words, count)) {
      Outcome outcome;
      if (count > 0) noteHeld(outcome, batch, {});
      lock.unlock();
      outcome.status = passRealtime(words);
      return outcome;
    }
    if (sending_ && sender_ == std::this_thread::get_id()) {
      // Called from inside our own sending, with no room: it can't wait for itself.
      noteSentDirectly(batch);
      lock.unlock();
      return {send_(words), false};
    }
    ++waiting_;
    if (sending_) {
      // The sending thread makes room with its next run, and lets go of its turn then.
      lock.unlock();
      turn_.lock();
      turn_.unlock();
      lock.lock();
    } else {
      changed_.wait(lock);  // another receive call's send on the fast path ends
    }
    --waiting_;
  }
}

// This thread sends in order: first what was held, then its own messages,
// which go straight out when nothing waits for them (or when they carry on
// the SysEx the held ones wait for), wait behind the held ones otherwise,
// and end the wait when it stalled or there is no room for them.
DestinationGate::Outcome DestinationGate::sendAsSender(Lock& lock, midi::ObjectRef source, std::uint64_t batch,
                                                       std::span<const std::uint32_t> words, const Places& places,
                                                       midi::HostTime now) {
  becomeSender();
  SysExFinder sysex(words, places.longer, places.listed, places.at);
  Outcome outcome;
  auto keep = [&](midi::Status status) {
    if (outcome.status == midi::status::ok) outcome.status = status;
  };
  std::size_t next = 0;  // our words not yet sent, dropped or held
  for (;;) {
    flushHeld(lock, now);  // afterwards nothing is held, or a SysEx is open that the held ones wait for
    if (next == words.size()) break;
    const auto rest = words.subspan(next);
    const bool others = !held_.empty();
    // With a release under way, the open SysEx's own source waits behind its held pieces too.
    if (open_ ? owner_ != source || ownerHeld_ != 0 : others) {
      if (owner_ != source && stalled(now)) {
        cutOpenSysEx();
        continue;
      }
      std::size_t count = 0;
      if (holdAll(source, batch, rest, count)) {
        if (count > 0) noteHeld(outcome, batch, words.first(next));
        lock.unlock();
        keep(passRealtime(rest));
        lock.lock();
        next = words.size();
        continue;
      }
      // No room for them: the wait ends now, or (nothing open) more of the
      // held go at once to make room; while the owner hasn't taken the
      // results of the last ones, nothing held can go, and ours fail. So do
      // they at a hardware port: more at once would overrun its buffer.
      if (open_ && owner_ != source) {
        cutOpenSysEx();
      } else if (reportsKept_ || cable_) {
        keep(midi::status::sendFailed);
        noteSentDirectly(batch);
        lock.unlock();
        keep(passRealtime(rest));
        lock.lock();
        next = words.size();
      } else {
        budget_ += runLength * costOf(aNote);
      }
      continue;
    }
    // Ours go now, each leaving the destination as it finds it (`advance`,
    // here on local copies: this runs for every list that carries a SysEx);
    // with others held, only as far as our own SysEx goes. The rest of a cut
    // SysEx is left out. Only the SysEx packets, and the first message after
    // one that leaves ours open, change anything, so only those are read.
    auto step = [&](std::size_t at) { return places.longer ? sizeAt(rest, at) : 1; };
    std::array<std::pair<std::size_t, std::size_t>, 8> spans{};  // [first, end) of the words to send
    std::size_t spanCount = 0, spanStart = 0, i = 0;
    bool dropped = false;
    // Whatever is open here is ours (another source's open SysEx holds our words above).
    bool open = open_;
    assert(!open || owner_ == source);
    std::uint32_t opener = 0;  // the last packet of ours that opened a SysEx, if one did
    while (i < rest.size()) {
      const std::size_t packet = sysex.next(next + i) - next;  // or the end
      if (open) {
        // A message of its own before the packet (but real-time) ends the source's SysEx;
        // with others held, they go before it.
        while (i < packet && isRealtime(rest[i])) i += step(i);
        if (i < packet) {
          open = false;
          if (others) break;
        }
      }
      i = packet;
      if (i == rest.size()) break;
      const std::uint32_t word0 = rest[i];
      const std::size_t size = sizeAt(rest, i);
      if (needsOpen(word0) && !open) {
        if (i > spanStart) spans[spanCount++] = {spanStart, i};
        spanStart = i;
        if (spanCount == spans.size()) break;  // this one and the rest on the next pass
        dropped = true;
        sysex.pass();
        i += size;
        spanStart = i;
        continue;
      }
      open = leavesOpen(word0);
      if (open) opener = word0;
      sysex.pass();
      i += size;
      if (others && !open) break;  // our SysEx ended: the held ones go next
    }
    if (i > spanStart) spans[spanCount++] = {spanStart, i};
    open_ = open;
    if (opener != 0) {  // the destination's SysEx is (or was last) this source's
      owner_ = source;
      ownerGroup_ = (opener >> 24) & 0xF;
      lastPiece_ = now;
    }
    if (dropped) keep(midi::status::sysexCut);
    if (spanCount != 0 || dropped) noteSentDirectly(batch);
    lock.unlock();
    for (std::size_t s = 0; s < spanCount; ++s) {
      keep(send_(rest.subspan(spans[s].first, spans[s].second - spans[s].first)));
    }
    lock.lock();
    next += i;
  }
  endSending();
  return outcome;
}

// Sends what the held messages let through, until nothing more can go.
void DestinationGate::flushHeld(Lock& lock, midi::HostTime now) {
  if (reportsKept_) {
    lock.unlock();  // the owner's lock is never taken under the gate's
    const bool offered = offerKept();
    lock.lock();
    reportsKept_ = !offered;
  }
  for (;;) {
    takeRun(now);
    if (run_.empty()) break;
    lock.unlock();  // run_ is the sending thread's alone
    sendRun();
    lock.lock();
    reportsKept_ = !kept_.empty();
    if (waiting_ != 0) {
      // The run made room: a waiting thread takes the turn (the kernel hands it
      // over) and gives it straight back.
      turn_.unlock();
      turn_.lock();
      changed_.notify_all();
    }
  }
}

// As the sending thread, sends what the held messages let through now.
void DestinationGate::sendHeld(Lock& lock, midi::HostTime now) {
  becomeSender();
  flushHeld(lock, now);
  endSending();
}

// Moves the held messages that may go now into the run, in order, as many
// as the release budget allows: an end owed to a cut SysEx first. When one
// of them ends the open SysEx the run stops there, so that messages held
// before those that follow it go first.
void DestinationGate::takeRun(midi::HostTime now) {
  run_.clear();
  runStoppedAt_ = 0;
  if (!held_.empty() && stalled(now)) cutOpenSysEx();
  if (endOwed_) {
    run_.push_back(Held{0, 0, 0x30000000u | endGroup_ << 24 | sysexEnd << 20, 0, false, false});
    endOwed_ = false;
  }
  // Until the owner has taken the last results, nothing held goes.
  if (held_.empty() || (open_ && ownerHeld_ == 0) || reportsKept_) return;
  refillBudget(now);
  const std::size_t count = held_.size();
  std::size_t kept = 0, i = 0, sent = 0;
  bool passedOver = false;  // a message that stays held lies before the next one taken
  while (i < count && run_.size() < runLength && sent < budget_) {
    const std::size_t places = i + 1 < count && held_[i + 1].tail ? 2 : 1;  // a message and its tail go together
    Held message = held_[i];
    if (!givingUp_ && !eligible(message.source)) {
      passedOver = passedOver || message.batch != 0;
      for (std::size_t p = 0; p < places; ++p) held_[kept++] = held_[i++];
      continue;
    }
    message.unsent = givingUp_;
    // A message cut while it waited stays cut.
    message.dropped = message.dropped || (!givingUp_ && continuesNothing(message.source, message.word0));
    const std::size_t cost = message.dropped || message.unsent ? 0 : costOf(message.word0);
    if (sent + cost > budget_) break;
    message.afterKept = std::exchange(passedOver, false);
    const bool wasOpen = open_;
    if (cost != 0) {
      advance(message.source, message.word0, now);
      sent += cost;
    }
    run_.push_back(message);
    if (places > 1) run_.push_back(held_[i + 1]);
    i += places;
    if (wasOpen && !open_) break;
  }
  budget_ -= sent;
  runStoppedAt_ = i < count ? held_[i].batch : 0;
  for (; i < count; ++i) held_[kept++] = held_[i];
  held_.resize(kept);
  ownerHeld_ = 0;
  if (open_) {
    for (const Held& message : held_) ownerHeld_ += message.source == owner_ ? 1 : 0;
  }
}

// The budget grows by one (message, or byte on a cable) a step, up to a burst.
void DestinationGate::refillBudget(midi::HostTime now) {
  if (budget_ >= burst_) {
    budgetAt_ = now;
    return;
  }
  if (now <= budgetAt_) return;
  const midi::HostTime steps = (now - budgetAt_) / step_;
  if (steps >= burst_ - budget_) {
    budget_ = burst_;
    budgetAt_ = now;
    return;
  }
  budget_ += static_cast<std::size_t>(steps);
  budgetAt_ += steps * step_;
}

// What a held message takes of the budget: one, or on a cable its bytes
// (a message that takes none, one, so that the pace bounds a run all the same).
std::size_t DestinationGate::costOf(std::uint32_t word0) const {
  return cable_ ? std::max<std::size_t>(1, midi::cableBytes(word0)) : 1;
}

// Sends the run, one list per batch (in slices), and settles each batch's
// result; no lock held.
void DestinationGate::sendRun() {
  std::array<std::uint32_t, sliceWords> slice;
  Settled range;            // whole batches settled one after another with one status
  bool passedOver = false;  // a message that stays held lies before the next batch
  std::size_t r = 0;
  while (r < run_.size()) {
    const std::uint64_t batch = run_[r].batch;
    passedOver = passedOver || run_[r].afterKept;
    midi::Status status = midi::status::ok;
    std::size_t count = 0;
    auto sendSlice = [&] {
      if (count == 0) return;
      const midi::Status sent = send_(std::span<const std::uint32_t>(slice).first(count));
      if (status == midi::status::ok) status = sent;
      count = 0;
    };
    for (; r < run_.size() && run_[r].batch == batch; ++r) {
      const Held& message = run_[r];
      if (message.tail) continue;  // went with its message
      if (message.dropped || message.unsent) {
        if (status == midi::status::ok) status = message.dropped ? midi::status::sysexCut : midi::status::sendFailed;
        continue;
      }
      const Held* tail = r + 1 < run_.size() && run_[r + 1].tail ? &run_[r + 1] : nullptr;
      const std::size_t size = std::min<std::size_t>(midi::umpWordCount(message.word0), tail ? 4 : 2);
      if (count + size > slice.size()) sendSlice();
      const std::uint32_t words[4] = {message.word0, message.word1, tail ? tail->word0 : 0, tail ? tail->word1 : 0};
      for (std::size_t w = 0; w < size; ++w) slice[count++] = words[w];
    }
    sendSlice();
    // Korvane's own sends (batch 0): no batch owns their result.
    if (batch != 0) {
      settle(range, batch, status, !(r == run_.size() && batch == runStoppedAt_), std::exchange(passedOver, false));
    }
  }
  if (range.first != 0) deliver(range);
}

// A report goes to the owner, or (after one it couldn't take) waits with the
// others for the next offer. Once the port closes, nobody takes them later.
void DestinationGate::deliver(const Settled& range) {
  if ((kept_.empty() || closing_) && report_(range)) return;
  if (!closing_) kept_.push_back(range);
}

// Offers the kept reports again, in order: true when all were taken.
bool DestinationGate::offerKept() {
  std::size_t taken = 0;
  while (taken < kept_.size() && (report_(kept_[taken]) || closing_)) ++taken;
  kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(taken));
  return kept_.empty();
}

// A batch's result goes out once all of its held messages are settled, in
// the range of the batches settled before it when it follows them with the
// same status; a batch cut off by the end of a run carries its result so far
// to the next.
void DestinationGate::settle(Settled& range, std::uint64_t batch, midi::Status status, bool complete,
                             bool afterKept) {
  for (Carry& carry : carries_) {
    if (carry.batch != batch) continue;
    if (status == midi::status::ok) status = carry.status;
    carry = {};
    break;
  }
  if (!complete) {
    for (Carry& carry : carries_) {
      if (carry.batch != 0) continue;
      carry = {batch, status};
      return;
    }
    // No slot left: what went so far is reported now, the rest again later.
  }
  if (range.first != 0 && !afterKept && status == range.status && batch > range.last) {
    range.last = batch;
    return;
  }
  if (range.first != 0) deliver(range);
  range = Settled{batch, batch, status, !afterKept};
}

// A continuation or end of a SysEx that its source hasn't open here (the
// rest of one that was cut): never sent.
bool DestinationGate::continuesNothing(midi::ObjectRef source, std::uint32_t word0) const {
  return isSysEx(word0) && needsOpen(word0) && !(open_ && owner_ == source);
}

// What a message about to be sent (never real-time) does to the destination:
// a SysEx start or continuation opens it to its source, an end or a whole
// message closes it, and any other message of the same source ends its SysEx.
void DestinationGate::advance(midi::ObjectRef source, std::uint32_t word0, midi::HostTime now) {
  if (isSysEx(word0)) {
    open_ = leavesOpen(word0);
    if (open_) {
      owner_ = source;
      ownerGroup_ = (word0 >> 24) & 0xF;
      lastPiece_ = now;
    }
    return;
  }
  if (open_ && owner_ == source) open_ = false;
}

bool DestinationGate::stalled(midi::HostTime now) const {
  return open_ && now > lastPiece_ && now - lastPiece_ >= stallLimit;
}

// Ends the open SysEx where it stands: an end packet goes out first (the
// next run), and its rest will find nothing open. The gate stays closed
// until the end has gone.
void DestinationGate::cutOpenSysEx() {
  if (!open_) return;
  endOwed_ = true;
  endGroup_ = ownerGroup_;
  open_ = false;
  ++cut_;
}

// A held SysEx whose end isn't held (its source's next held message after
// the start is none, or a continuation) would go out open once released, and
// hold everything behind it until it stalls. Its start is marked so that the
// release leaves it out, and with it the rest, which then continues nothing.
bool DestinationGate::cutHeldSysEx(const std::function<bool(midi::ObjectRef source)>& ends) {
  bool any = false;
  for (std::size_t i = 0; i < held_.size(); ++i) {
    Held& start = held_[i];
    if (start.tail || start.dropped || !isSysEx(start.word0) || sysexStatus(start.word0) != sysexStart) continue;
    std::size_t next = i + 1;
    while (next < held_.size() && (held_[next].source != start.source || held_[next].tail ||
                                   (isSysEx(held_[next].word0) && sysexStatus(held_[next].word0) == sysexContinue))) {
      ++next;
    }
    if (next < held_.size() || !ends(start.source)) continue;
    start.dropped = true;
    ++cut_;
    any = true;
  }
  return any;
}

void DestinationGate::becomeSender() {
  turn_.lock();  // free, or held for a moment by a thread that waited for the last sender
  sending_ = true;
  sender_ = std::this_thread::get_id();
}

// Under lock_: a thread other than this one is sending (in order, or on the
// fast path); the fast path is closed either way.
bool DestinationGate::anotherSending() {
  const std::uint32_t inFlight = (flow_.fetch_or(closed, std::memory_order_acq_rel) & ~closed) - ownSendsInFlight();
  return sending_ || inFlight != 0;
}

void DestinationGate::endSending() {
  sending_ = false;
  turn_.unlock();
  if (!open_ && held_.empty() && !endOwed_) {
    flow_.fetch_and(~closed, std::memory_order_acq_rel);
    lastHeldWhole_ = false;  // what comes next may pass on the fast path, unseen here
  }
  setNeedsTick(!held_.empty() || cut_ != 0 || endOwed_ || reportsKept_);
  if (waiting_ != 0) changed_.notify_all();
}

// Holds the messages but real-time ones, if they all fit; `count` says how
// many places they took (one for every two words of a message).
bool DestinationGate::holdAll(midi::ObjectRef source, std::uint64_t batch, std::span<const std::uint32_t> words,
                              std::size_t& count) {
  count = 0;
  for (std::size_t i = 0; i < words.size(); i += sizeAt(words, i)) {
    count += isRealtime(words[i]) ? 0 : (sizeAt(words, i) + 1) / 2;
  }
  if (held_.size() + count > holdCapacity) return false;
  if (count == 0) return true;
  for (std::size_t i = 0; i < words.size(); i += sizeAt(words, i)) {
    if (isRealtime(words[i])) continue;
    const std::size_t size = sizeAt(words, i);
    held_.push_back(Held{batch, source, words[i], size > 1 ? words[i + 1] : 0, false, false});
    if (size > 2) held_.push_back(Held{batch, source, words[i + 2], size > 3 ? words[i + 3] : 0, true, false});
  }
  if (open_ && owner_ == source) ownerHeld_ += count;
  setNeedsTick(true);
  return true;
}

// The messages of a batch after `before` were just held: whether they and
// the batch held before them may be recorded as one range.
void DestinationGate::noteHeld(Outcome& outcome, std::uint64_t batch, std::span<const std::uint32_t> before) {
  outcome.held = true;
  bool whole = true;
  for (std::size_t i = 0; i < before.size(); i += sizeAt(before, i)) {
    if (isRealtime(before[i])) continue;
    whole = false;
    if (isSysEx(before[i]) && !leavesOpen(before[i])) outcome.sysexWentFirst = true;
  }
  if (batch == 0) return;
  outcome.follows = whole && lastHeldWhole_;
  lastHeldWhole_ = whole;
}

void DestinationGate::setNeedsTick(bool needs) {
  needsTick_.store(needs, std::memory_order_release);
  // After the gate's own flag, so that whoever sees the shared one set sees this gate's too.
  if (needs && anyNeedsTick_ != nullptr) anyNeedsTick_->store(true, std::memory_order_release);
}

std::uint32_t DestinationGate::ownSendsInFlight() const {
  std::uint32_t count = 0;
  for (const InFlight* send = inFlightHere; send != nullptr; send = send->outer) count += send->gate == this ? 1 : 0;
  return count;
}

midi::Status DestinationGate::passRealtime(std::span<const std::uint32_t> words) {
  midi::Status result = midi::status::ok;
  for (std::size_t i = 0; i < words.size(); i += sizeAt(words, i)) {
    if (!isRealtime(words[i])) continue;
    const midi::Status status = send_(words.subspan(i, 1));
    if (result == midi::status::ok) result = status;
  }
  return result;
}

// The last send on the fast path of a closed gate: the held messages go now,
// unless another thread is sending them.
void DestinationGate::resume(midi::HostTime now) {
  Lock lock(lock_);
  if (sending_ || (flow_.load(std::memory_order_acquire) & ~closed) - ownSendsInFlight() != 0) return;
  sendHeld(lock, now);
}

std::uint64_t DestinationGate::tick(midi::HostTime now) {
  Lock lock(lock_);
  if ((endOwed_ || !held_.empty() || reportsKept_) && !anotherSending()) {
    sendHeld(lock, now);
  }
  const std::uint64_t cuts = std::exchange(cut_, 0);
  if (!sending_) setNeedsTick(!held_.empty() || endOwed_ || reportsKept_);
  return cuts;
}

void DestinationGate::cutOpenSysEx(const std::function<bool(midi::ObjectRef source)>& ends, midi::HostTime now) {
  Lock lock(lock_);
  const bool heldCut = cutHeldSysEx(ends);
  if (open_ && ends(owner_)) {
    cutOpenSysEx();
  } else if (!heldCut) {
    return;
  }
  if (anotherSending()) {
    setNeedsTick(true);  // the sending thread sends the end next, or the tick does
    return;
  }
  sendHeld(lock, now);
}

void DestinationGate::settleRetired(midi::HostTime now) {
  Lock lock(lock_);
  if (!open_ || !stalled(now) || anotherSending()) return;
  cutOpenSysEx();
  sendHeld(lock, now);
}

bool DestinationGate::idle() {
  std::lock_guard lock(lock_);
  return !sending_ && (flow_.load(std::memory_order_acquire) & ~closed) == 0 && held_.empty() && cut_ == 0 &&
         !endOwed_ && !open_ && !reportsKept_;
}

DestinationGate::Closing DestinationGate::close(midi::HostTime now, midi::HostTime deadline) {
  Lock lock(lock_);
  while (anotherSending()) {
    ++waiting_;
    changed_.wait(lock);
    --waiting_;
  }
  becomeSender();
  if (!closing_) {
    closing_ = true;
    cutOpenSysEx();  // no input goes on with it any more
  }
  if (!cable_ || now >= deadline) {
    givingUp_ = now >= deadline;
    budget_ = std::numeric_limits<std::size_t>::max();  // no time left to pace it
  }
  for (;;) {
    if (open_ && ownerHeld_ == 0) cutOpenSysEx();  // a held SysEx whose rest never came
    flushHeld(lock, now);
    if (!(open_ && ownerHeld_ == 0) && !endOwed_) break;
  }
  const bool left = open_ || endOwed_ || !held_.empty();
  endSending();
  return {std::exchange(cut_, 0), left ? now + closeStep : 0};
}

}  // namespace korvane
