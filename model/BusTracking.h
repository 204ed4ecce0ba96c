#pragma once
// The IAC-bus echo bookkeeping of Part 2.103: the bus messages seen lately
// (`recentBusMessages`, at most 512, 0.25 s) and the routed copies whose echo
// is awaited (`pendingEchoes`). Both behave exactly like the Part's lists in
// creation order, but are indexed by (bus, word) with a first-in first-out
// chain per key, so a flood through a loopback bus stays linear.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/Records.h"

namespace korvane {

// `BusMessage` and `PendingEcho` are the records of Part 2.108 (model/Records.h).

struct EchoMatch {
  std::int64_t entryID = 0;
  int hitIndex = 0;
  friend bool operator==(const EchoMatch&, const EchoMatch&) = default;
};

// A list in creation order with O(1) "remove the first element with this key".
// `timeOf` gives each element's time; expiry is assumed monotone in time, and
// a list whose times were not appended in order falls back to a full scan.
template <typename Item>
class KeyedQueue {
 public:
  static std::uint64_t keyOf(const Item& item) { return (std::uint64_t{item.bus} << 32) | item.word; }
  static std::uint64_t key(std::uint32_t bus, std::uint32_t word) { return (std::uint64_t{bus} << 32) | word; }

  std::size_t size() const { return alive_; }
  bool empty() const { return alive_ == 0; }

  void push(const Item& item, double time) {
    const std::uint64_t seq = base_ + slots_.size();
    slots_.push_back(Slot{item, time, none, true});
    const std::uint64_t k = keyOf(item);
    auto [it, inserted] = chains_.try_emplace(k, Chain{seq, seq});
    if (!inserted) {
      slot(it->second.tail).next = seq;
      it->second.tail = seq;
    }
    ++alive_;
    if (time < lastTime_) ordered_ = false;
    if (time > lastTime_) lastTime_ = time;
  }

  // Removes and returns the first element with that key.
  std::optional<Item> takeFirst(std::uint64_t k) {
    const auto it = chains_.find(k);
    if (it == chains_.end()) return std::nullopt;
    const std::uint64_t seq = it->second.head;
    Slot& s = slot(seq);
    if (s.next == none) {
      chains_.erase(it);
    } else {
      it->second.head = s.next;
    }
    return kill(s);
  }

  // Removes and returns the oldest element.
  std::optional<Item> popOldest() {
    if (alive_ == 0) return std::nullopt;
    return takeFirst(keyOf(slots_.front().item));  // the front is alive and heads its chain
  }

  // Removes every element for which expired(time) holds, appending them in
  // list order to `out` when given.
  template <typename Expired>
  void removeExpired(Expired expired, std::vector<Item>* out) {
    if (ordered_) {
      while (alive_ > 0 && expired(slots_.front().time)) {
        auto item = popOldest();
        if (out) out->push_back(*item);
      }
      return;
    }
    for (std::uint64_t seq = base_; seq < base_ + slots_.size(); ++seq) {
      Slot& s = slot(seq);
      if (!s.alive || !expired(s.time)) continue;
      unlink(seq);
      if (out) out->push_back(s.item);
      s.alive = false;
      --alive_;
    }
    popDeadFront();
  }

  template <typename Visit>
  void forEach(Visit visit) const {
    for (const Slot& s : slots_) {
      if (s.alive) visit(s.item);
    }
  }

  void clear() {
    slots_.clear();
    chains_.clear();
    base_ = 0;
    alive_ = 0;
    resetOrder();
  }

 private:
  static constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
  struct Slot {
    Item item;
    double time = 0;
    std::uint64_t next = none;  // next element with the same key
    bool alive = true;
  };
  struct Chain {
    std::uint64_t head = none;
    std::uint64_t tail = none;
  };

  Slot& slot(std::uint64_t seq) { return slots_[static_cast<std::size_t>(seq - base_)]; }

  Item kill(Slot& s) {
    Item item = s.item;
    s.alive = false;
    --alive_;
    popDeadFront();
    return item;
  }

  // Unlinks an element from its key's chain, wherever it stands in it.
  void unlink(std::uint64_t seq) {
    Slot& s = slot(seq);
    const auto it = chains_.find(keyOf(s.item));
    if (it == chains_.end()) return;
    Chain& chain = it->second;
    if (chain.head == seq) {
      if (s.next == none) {
        chains_.erase(it);
      } else {
        chain.head = s.next;
      }
      return;
    }
    std::uint64_t previous = chain.head;
    while (previous != none && slot(previous).next != seq) previous = slot(previous).next;
    if (previous == none) return;
    slot(previous).next = s.next;
    if (chain.tail == seq) chain.tail = previous;
  }

  void popDeadFront() {
    while (!slots_.empty() && !slots_.front().alive) {
      slots_.pop_front();
      ++base_;
    }
    if (slots_.empty()) resetOrder();
  }

  void resetOrder() {
    ordered_ = true;
    lastTime_ = -std::numeric_limits<double>::infinity();
  }

  std::deque<Slot> slots_;
  std::uint64_t base_ = 0;  // sequence number of slots_.front()
  std::unordered_map<std::uint64_t, Chain> chains_;
  std::size_t alive_ = 0;
  bool ordered_ = true;
  double lastTime_ = -std::numeric_limits<double>::infinity();
};

class BusTracking {
 public:
  static constexpr std::size_t maxBusMessages = 512;
  static constexpr double echoWindow = 0.25;

  // ---- busSources: the bus-input references of the current live routes ----
  void setBusSources(std::vector<std::uint32_t> sources);
  bool isBusSource(std::uint32_t source) const;
  const std::vector<std::uint32_t>& busSources() const { return busSources_; }

  // ---- Pending echoes ----
  bool hasPendingEchoes() const { return !pending_.empty(); }
  std::size_t pendingCount() const { return pending_.size(); }
  void addPendingEcho(const PendingEcho& echo) { pending_.push(echo, echo.deadline); }

  // ---- Recent bus messages ----
  std::size_t recentCount() const { return recent_.size(); }
  // Removes the first remembered message of that bus and word; true when there was one.
  bool takeRecentBusMessage(std::uint32_t bus, std::uint32_t word);
  void rememberBusMessage(const BusMessage& message);

  // `AppModel.matchEcho` (source, w0, now): the pending echo it confirms, if any.
  std::optional<EchoMatch> matchEcho(std::uint32_t source, std::uint32_t w0, double now);

  // `AppModel.pruneBusTracking` (now): drops bus messages older than 0.25 s
  // and returns the pending echoes past their deadline, in list order.
  std::vector<PendingEcho> prune(double now);

  // The two lists as the Part describes them, in list order (tests, inspection).
  std::vector<PendingEcho> pendingEchoes() const;
  std::vector<BusMessage> recentBusMessages() const;

 private:
  std::vector<std::uint32_t> busSources_;  // sorted, a handful at most
  KeyedQueue<PendingEcho> pending_;
  KeyedQueue<BusMessage> recent_;
};

}  // namespace korvane
