#pragma once
// The loopback echo bookkeeping: the bus messages seen lately
// (`recentBusMessages`, at most 512, 0.25 s) and the routed copies whose echo
// is awaited (`pendingEchoes`). Both behave exactly like plain lists in
// creation order, but are indexed by (bus, word) with a first-in first-out
// chain per key, so a flood through a loopback bus stays linear.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <limits>
#include <optional>
#include <algorithm>
#include <vector>

#include "model/Records.h"

namespace korvane {

// `BusMessage` and `PendingEcho` are the records (model/Records.h).

struct EchoMatch {
  std::int64_t entryID = 0;
  int hitIndex = 0;
  friend bool operator==(const EchoMatch&, const EchoMatch&) = default;
};

// A map from a 64-bit key (never all ones) to a value: open addressing with
// linear probing and backward-shift deletion, so a flood of keys costs no
// allocation per key and no tombstones.
template <typename Value>
class FlatKeyMap {
 public:
  static constexpr std::uint64_t emptyKey = std::numeric_limits<std::uint64_t>::max();

  Value* find(std::uint64_t key) {
    if (size_ == 0) return nullptr;
    for (std::size_t i = slotFor(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return &values_[i];
      if (keys_[i] == emptyKey) return nullptr;
    }
  }
  // The value for the key, inserted (value-initialised) when missing; `inserted` tells which.
  Value& findOrInsert(std::uint64_t key, bool& inserted) {
    if ((size_ + 1) * 2 > keys_.size()) grow();
    std::size_t i = slotFor(key);
    for (; keys_[i] != emptyKey; i = (i + 1) & mask_) {
      if (keys_[i] == key) {
        inserted = false;
        return values_[i];
      }
    }
    keys_[i] = key;
    values_[i] = Value{};
    ++size_;
    inserted = true;
    return values_[i];
  }
  void erase(std::uint64_t key) {
    if (size_ == 0) return;
    std::size_t i = slotFor(key);
    while (keys_[i] != key) {
      if (keys_[i] == emptyKey) return;
      i = (i + 1) & mask_;
    }
    // Backward shift: pull later members of the probe run into the hole.
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & mask_; keys_[j] != emptyKey; j = (j + 1) & mask_) {
      const std::size_t home = slotFor(keys_[j]);
      const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
      if (movable) {
        keys_[hole] = keys_[j];
        values_[hole] = values_[j];
        hole = j;
      }
    }
    keys_[hole] = emptyKey;
    --size_;
  }
  void clear() {
    keys_.assign(keys_.size(), emptyKey);
    size_ = 0;
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t slotFor(std::uint64_t key) const {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return static_cast<std::size_t>(key) & mask_;
  }
  void grow() {
    std::vector<std::uint64_t> oldKeys = std::move(keys_);
    std::vector<Value> oldValues = std::move(values_);
    const std::size_t capacity = std::max<std::size_t>(16, oldKeys.size() * 2);
    keys_.assign(capacity, emptyKey);
    values_.assign(capacity, Value{});
    mask_ = capacity - 1;
    size_ = 0;
    for (std::size_t i = 0; i < oldKeys.size(); ++i) {
      if (oldKeys[i] == emptyKey) continue;
      bool inserted = false;
      findOrInsert(oldKeys[i], inserted) = oldValues[i];
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<Value> values_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

// A double-ended queue over one power-of-two ring buffer, for trivially
// destructible elements: pushing at the back and popping at the front never
// allocate once the buffer has grown, and clearing keeps the room, so a
// flood of 50,000 pending echoes a tick costs no allocation per tick.
template <typename T>
class RingQueue {
 public:
  static_assert(std::is_trivially_destructible_v<T>);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& front() { return buffer_[head_]; }
  const T& front() const { return buffer_[head_]; }
  T& operator[](std::size_t index) { return buffer_[(head_ + index) & mask_]; }
  const T& operator[](std::size_t index) const { return buffer_[(head_ + index) & mask_]; }
  void push_back(const T& item) {
    if (size_ == buffer_.size()) grow();
    buffer_[(head_ + size_) & mask_] = item;
    ++size_;
  }
  void pop_front() {
    head_ = (head_ + 1) & mask_;
    --size_;
  }
  void clear() {
    head_ = 0;
    size_ = 0;
  }
  template <typename Visit>
  void forEach(Visit visit) const {
    for (std::size_t i = 0; i < size_; ++i) visit((*this)[i]);
  }

 private:
  void grow() {
    std::vector<T> fresh(std::max<std::size_t>(16, buffer_.size() * 2));
    for (std::size_t i = 0; i < size_; ++i) fresh[i] = (*this)[i];
    buffer_ = std::move(fresh);
    mask_ = buffer_.size() - 1;
    head_ = 0;
  }

  std::vector<T> buffer_;
  std::size_t mask_ = 0;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// A list in creation order with O(1) "remove the first element with this key".
// The key index is built lazily: elements are only appended, the oldest one is
// checked first (echoes normally come back in the order they were sent), and
// the index takes in the not yet indexed elements only when a lookup misses
// the front. Expiry from the front never needs the index.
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
    slots_.push_back(Slot{item, time, none, true});
    ++alive_;
    if (time < lastTime_) ordered_ = false;
    if (time > lastTime_) lastTime_ = time;
  }

  // Removes and returns the first element with that key.
  std::optional<Item> takeFirst(std::uint64_t k) {
    if (alive_ == 0) return std::nullopt;
    if (keyOf(slots_.front().item) == k) return popOldest();  // the first of all is the first of its key
    indexAll();
    Chain* chain = chains_.find(k);
    if (chain == nullptr) return std::nullopt;
    const std::uint64_t seq = chain->head;
    Slot& s = slot(seq);
    if (s.next == none) {
      chains_.erase(k);
    } else {
      chain->head = s.next;
    }
    return kill(s);
  }

  // Removes and returns the oldest element.
  std::optional<Item> popOldest() {
    if (alive_ == 0) return std::nullopt;
    Slot& front = slots_.front();  // alive; when indexed, it heads its chain
    if (base_ < indexedEnd_) {
      const std::uint64_t k = keyOf(front.item);
      Chain* chain = chains_.find(k);
      if (front.next == none) {
        chains_.erase(k);
      } else if (chain != nullptr) {
        chain->head = front.next;
      }
    }
    return kill(front);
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
      if (seq < indexedEnd_) unlink(seq);
      if (out) out->push_back(s.item);
      s.alive = false;
      --alive_;
    }
    popDeadFront();
  }

  template <typename Visit>
  void forEach(Visit visit) const {
    slots_.forEach([&](const Slot& s) {
      if (s.alive) visit(s.item);
    });
  }

  void clear() {
    slots_.clear();
    chains_.clear();
    base_ = 0;
    indexedEnd_ = 0;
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
    const std::uint64_t k = keyOf(s.item);
    Chain* found = chains_.find(k);
    if (found == nullptr) return;
    Chain& chain = *found;
    if (chain.head == seq) {
      if (s.next == none) {
        chains_.erase(k);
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
    if (indexedEnd_ < base_) indexedEnd_ = base_;
    if (slots_.empty()) resetOrder();
  }

  // Links every element not yet in the index into its key's chain.
  void indexAll() {
    const std::uint64_t end = base_ + slots_.size();
    for (std::uint64_t seq = indexedEnd_; seq < end; ++seq) {
      Slot& s = slot(seq);
      if (!s.alive) continue;
      bool inserted = false;
      Chain& chain = chains_.findOrInsert(keyOf(s.item), inserted);
      if (inserted) {
        chain = Chain{seq, seq};
      } else {
        slot(chain.tail).next = seq;
        chain.tail = seq;
      }
    }
    indexedEnd_ = end;
  }

  void resetOrder() {
    ordered_ = true;
    lastTime_ = -std::numeric_limits<double>::infinity();
  }

  RingQueue<Slot> slots_;
  std::uint64_t base_ = 0;        // sequence number of slots_.front()
  std::uint64_t indexedEnd_ = 0;  // elements before this sequence number are in the index
  FlatKeyMap<Chain> chains_;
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
  void addPendingEcho(const PendingEcho& echo) {
    pending_.push(echo, echo.deadline);
    ++pendingOnBus(echo.bus);
  }

  // ---- Recent bus messages ----
  std::size_t recentCount() const { return recent_.size(); }
  // Removes the first remembered message of that bus and word; true when there was one.
  bool takeRecentBusMessage(std::uint32_t bus, std::uint32_t word);
  void rememberBusMessage(const BusMessage& message);

  // `AppModel.matchEcho` (source, w0, now): the pending echo it confirms, if any.
  std::optional<EchoMatch> matchEcho(std::uint32_t source, std::uint32_t w0, double now) {
    return matchEchoAt(source, w0, [now] { return now; });
  }
  // The same, with the current time read from `now()` only when the rule uses
  // it (to remember a bus message), so a message that needs no time reads no clock.
  template <typename Now>
  std::optional<EchoMatch> matchEchoAt(std::uint32_t source, std::uint32_t w0, Now&& now) {
    const std::uint32_t word = w0 & 0xF0FFFFFFu;
    if (std::size_t* waiting = pendingOnBusIfAny(source); waiting != nullptr && *waiting > 0) {
      if (auto echo = pending_.takeFirst(KeyedQueue<PendingEcho>::key(source, word))) {
        --*waiting;
        return EchoMatch{echo->entryID, echo->hitIndex};
      }
    }
    if (isBusSource(source)) rememberBusMessage(BusMessage{source, word, now()});
    return std::nullopt;
  }

  // `AppModel.pruneBusTracking` (now): drops bus messages older than 0.25 s
  // and returns the pending echoes past their deadline, in list order (a
  // buffer of the tracker's, valid until the next call).
  const std::vector<PendingEcho>& prune(double now);

  // The two lists as plain lists, in creation order (tests, inspection).
  std::vector<PendingEcho> pendingEchoes() const;
  std::vector<BusMessage> recentBusMessages() const;

 private:
  std::size_t& pendingOnBus(std::uint32_t bus);
  std::size_t* pendingOnBusIfAny(std::uint32_t bus) {
    for (auto& [candidate, count] : pendingPerBus_) {
      if (candidate == bus) return &count;
    }
    return nullptr;
  }

  std::vector<std::uint32_t> busSources_;  // sorted, a handful at most
  // Pending echoes per bus (a handful of buses): a message from a source that
  // no echo waits on skips the lookup.
  std::vector<std::pair<std::uint32_t, std::size_t>> pendingPerBus_;
  KeyedQueue<PendingEcho> pending_;
  std::vector<PendingEcho> expired_;
  KeyedQueue<BusMessage> recent_;
};

}  // namespace korvane
