#include "engine/DestinationGate.h"

#include "engine/MessageModel.h"

#include <algorithm>
#include <utility>

namespace korvane {

namespace {

bool isSysEx(std::uint32_t word0) { return (word0 >> 28) == 3; }
using midi::isRealtime;
std::uint32_t sysexStatus(std::uint32_t word0) { return (word0 >> 20) & 0xF; }
constexpr std::uint32_t sysexStart = 1, sysexContinue = 2, sysexEnd = 3;

std::size_t sizeAt(std::span<const std::uint32_t> words, std::size_t i) {
  return std::min(umpWordCount(words[i]), words.size() - i);
}

// The gate's own sends go out this many words at a time, so their list fits on the stack.
constexpr std::size_t sliceWords = 64;

}  // namespace

DestinationGate::DestinationGate(Send send) : send_(std::move(send)) {
  held_.reserve(capacity);
  run_.reserve(2 * capacity + 2);
}

DestinationGate::Shape DestinationGate::shapeOf(std::span<const std::uint32_t> words) {
  Shape shape;
  for (std::size_t i = 0; i < words.size(); i += sizeAt(words, i)) {
    const std::uint32_t word0 = words[i];
    if (isSysEx(word0)) {
      shape.hasSysEx = true;
      const std::uint32_t status = sysexStatus(word0);
      shape.openSysEx = status == sysexStart || status == sysexContinue ? word0 : 0;
    } else if (!isRealtime(word0)) {
      shape.openSysEx = 0;
    }
  }
  return shape;
}

midi::Status DestinationGate::submit(midi::ObjectRef source, std::span<const std::uint32_t> words, Shape shape,
                                     midi::HostTime now) {
  if (words.empty()) return midi::status::ok;
  if (!shape.hasSysEx) {
    // Nothing held, no SysEx open, nobody sending in order: straight through.
    std::uint32_t flow = flow_.load(std::memory_order_acquire);
    while ((flow & closed) == 0) {
      if (flow_.compare_exchange_weak(flow, flow + 1, std::memory_order_acq_rel)) {
        const midi::Status status = send_(words);
        // The last send out of a gate closed meanwhile lets the held messages go.
        const midi::Status resumed =
            flow_.fetch_sub(1, std::memory_order_acq_rel) == (closed | 1) ? resume(now) : midi::status::ok;
        return status != midi::status::ok ? status : resumed;
      }
    }
  }
  std::unique_lock lock(lock_);
  for (;;) {
    const std::uint32_t inFlight = flow_.fetch_or(closed, std::memory_order_acq_rel) & ~closed;
    if (!sending_ && inFlight == 0) return sendAsSender(lock, source, words, shape, now);
    // Another thread is sending: ours wait behind what it sends, real-time ones pass.
    if (holdAll(source, words, now)) {
      lock.unlock();
      return passRealtime(words);
    }
    if (sending_ && sender_ == std::this_thread::get_id()) {
      // Called from inside our own send, with no room: it can't wait for itself.
      lock.unlock();
      return send_(words);
    }
    ++waiting_;
    changed_.wait(lock);  // the sending thread makes room, or ends
    --waiting_;
  }
}

// This thread sends in order: first what was held, then its own messages,
// which go straight out when nothing waits for them, wait behind the held
// ones otherwise, and end the wait when there is no room for them.
midi::Status DestinationGate::sendAsSender(std::unique_lock<std::mutex>& lock, midi::ObjectRef source,
                                           std::span<const std::uint32_t> words, Shape shape, midi::HostTime now) {
  sending_ = true;
  sender_ = std::this_thread::get_id();
  midi::Status result = midi::status::ok;
  auto keep = [&](midi::Status status) {
    if (result == midi::status::ok) result = status;
  };
  std::size_t next = 0;  // our words not yet sent or held
  for (;;) {
    keep(flushHeld(lock, now));  // afterwards nothing is held, or a SysEx is open
    if (next == words.size()) break;
    const auto rest = words.subspan(next);
    if (held_.empty() && (!open_ || owner_ == source)) {
      // Nothing waits: ours go now, leaving the destination as their end
      // leaves it. The rest of a SysEx cut earlier is dropped first.
      std::size_t first = 0;
      if (cutSourceCount_ != 0) {
        while (first < rest.size() && (isRealtime(rest[first]) || dropsAsCut(source, rest[first])))
          first += sizeAt(rest, first);
      }
      open_ = shape.openSysEx != 0;
      if (open_) {
        owner_ = source;
        ownerGroup_ = (shape.openSysEx >> 24) & 0xF;
      }
      lock.unlock();
      keep(passRealtime(rest.first(first)));
      if (first < rest.size()) keep(send_(rest.subspan(first)));
      lock.lock();
      next = words.size();
      continue;
    }
    if (open_ && owner_ == source) {
      // Ours carry on the SysEx the held messages wait for: up to its end, then they go.
      std::size_t split = 0;
      while (split < rest.size() && open_) {
        const std::uint32_t word0 = rest[split];
        if (!isSysEx(word0) && !isRealtime(word0)) {
          open_ = false;  // a message of its own ends the source's SysEx; the held ones go before it
          break;
        }
        advance(source, word0);
        split += sizeAt(rest, split);
      }
      lock.unlock();
      if (split > 0) keep(send_(rest.first(split)));
      lock.lock();
      next += split;
      continue;
    }
    // Ours wait behind others.
    if (holdAll(source, rest, now)) {
      lock.unlock();
      keep(passRealtime(rest));
      lock.lock();
      next = words.size();
      continue;
    }
    cutOpenSysEx();  // no room for them: the wait ends now
  }
  endSending();
  return result;
}

// Sends what the held messages let through, until nothing more can go.
midi::Status DestinationGate::flushHeld(std::unique_lock<std::mutex>& lock, midi::HostTime now) {
  midi::Status result = midi::status::ok;
  for (;;) {
    takeRun(now);
    if (run_.empty()) break;
    lock.unlock();  // run_ is the sending thread's alone
    const midi::Status status = sendInSlices(run_);
    lock.lock();
    run_.clear();
    if (result == midi::status::ok) result = status;
    if (waiting_ != 0) changed_.notify_all();
  }
  return result;
}

// Moves the held messages that may go now into the run, in order. When one of
// them ends the open SysEx the run stops there, so that messages held before
// those that follow it go first.
void DestinationGate::takeRun(midi::HostTime now) {
  if (open_ && !held_.empty() &&
      (held_.size() >= capacity || (now > held_.front().since && now - held_.front().since >= holdLimit))) {
    cutOpenSysEx();
  }
  std::size_t kept = 0, i = 0;
  for (; i < held_.size(); ++i) {
    const Held message = held_[i];
    if (!eligible(message.source, message.word0)) {
      held_[kept++] = message;
      continue;
    }
    if (dropsAsCut(message.source, message.word0)) continue;
    const bool wasOpen = open_;
    advance(message.source, message.word0);
    run_.push_back(message.word0);
    if (umpWordCount(message.word0) > 1) run_.push_back(message.word1);
    if (wasOpen && !open_) {
      ++i;
      break;
    }
  }
  for (; i < held_.size(); ++i) held_[kept++] = held_[i];
  held_.resize(kept);
}

bool DestinationGate::eligible(midi::ObjectRef source, std::uint32_t word0) const {
  return isRealtime(word0) || !open_ || owner_ == source;
}

// The rest of a SysEx that was cut (its continuation and end) is dropped;
// anything else from its source but real-time ends that.
bool DestinationGate::dropsAsCut(midi::ObjectRef source, std::uint32_t word0) {
  if (cutSourceCount_ == 0 || isRealtime(word0)) return false;
  const auto end = cutSources_.begin() + static_cast<std::ptrdiff_t>(cutSourceCount_);
  const auto found = std::find(cutSources_.begin(), end, source);
  if (found == end) return false;
  const bool rest = isSysEx(word0) && (sysexStatus(word0) == sysexContinue || sysexStatus(word0) == sysexEnd);
  if (!rest || sysexStatus(word0) == sysexEnd) {
    *found = cutSources_[--cutSourceCount_];
  }
  return rest;
}

// What a message sent does to the destination: a SysEx start or continuation
// opens it to its source, an end or whole message closes it, and any other
// message but real-time from the same source ends its SysEx.
void DestinationGate::advance(midi::ObjectRef source, std::uint32_t word0) {
  if (isRealtime(word0)) return;
  if (isSysEx(word0)) {
    const std::uint32_t status = sysexStatus(word0);
    open_ = status == sysexStart || status == sysexContinue;
    if (open_) {
      owner_ = source;
      ownerGroup_ = (word0 >> 24) & 0xF;
    }
    return;
  }
  if (open_ && owner_ == source) open_ = false;
}

// Ends the open SysEx where it stands: an end packet goes out first, and the
// rest of it will be dropped.
void DestinationGate::cutOpenSysEx() {
  if (!open_) return;
  run_.push_back(0x30000000u | ownerGroup_ << 24 | sysexEnd << 20);
  run_.push_back(0);
  const auto end = cutSources_.begin() + static_cast<std::ptrdiff_t>(cutSourceCount_);
  if (std::find(cutSources_.begin(), end, owner_) == end) {
    if (cutSourceCount_ == cutSources_.size()) --cutSourceCount_;  // the latest cuts count most
    cutSources_[cutSourceCount_++] = owner_;
  }
  open_ = false;
  ++cut_;
}

void DestinationGate::endSending() {
  sending_ = false;
  if (!open_ && held_.empty()) flow_.fetch_and(~closed, std::memory_order_acq_rel);
  if (waiting_ != 0) changed_.notify_all();
}

// Holds the messages but real-time ones, if they all fit.
bool DestinationGate::holdAll(midi::ObjectRef source, std::span<const std::uint32_t> words, midi::HostTime now) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < words.size(); i += sizeAt(words, i)) count += isRealtime(words[i]) ? 0 : 1;
  if (held_.size() + count > capacity) return false;
  for (std::size_t i = 0; i < words.size(); i += sizeAt(words, i)) {
    if (isRealtime(words[i])) continue;
    held_.push_back(Held{source, words[i], sizeAt(words, i) > 1 ? words[i + 1] : 0, now});
  }
  return true;
}

midi::Status DestinationGate::sendInSlices(std::span<const std::uint32_t> words) {
  midi::Status result = midi::status::ok;
  std::size_t start = 0;
  while (start < words.size()) {
    std::size_t end = start;
    while (end < words.size() && end - start + sizeAt(words, end) <= sliceWords) end += sizeAt(words, end);
    if (end == start) end += sizeAt(words, end);
    const midi::Status status = send_(words.subspan(start, end - start));
    if (result == midi::status::ok) result = status;
    start = end;
  }
  return result;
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
midi::Status DestinationGate::resume(midi::HostTime now) {
  std::unique_lock lock(lock_);
  if (sending_ || (flow_.load(std::memory_order_acquire) & ~closed) != 0) return midi::status::ok;
  sending_ = true;
  sender_ = std::this_thread::get_id();
  const midi::Status result = flushHeld(lock, now);
  endSending();
  return result;
}

midi::Status DestinationGate::expire(midi::HostTime now) {
  std::unique_lock lock(lock_);
  if (sending_ || (flow_.load(std::memory_order_acquire) & ~closed) != 0 || !open_ || held_.empty()) {
    return midi::status::ok;
  }
  if (!(now > held_.front().since && now - held_.front().since >= holdLimit)) return midi::status::ok;
  sending_ = true;
  sender_ = std::this_thread::get_id();
  const midi::Status result = flushHeld(lock, now);
  endSending();
  return result;
}

std::uint64_t DestinationGate::takeCutCount() {
  std::lock_guard lock(lock_);
  return std::exchange(cut_, 0);
}

}  // namespace korvane
