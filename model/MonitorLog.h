#pragma once
// The bounded monitor log: decoded entries, oldest first, in
// ascending id order, with the count of entries per message group.
//
// Stored as a ring over one contiguous buffer, so evicting the oldest entries
// never moves the rest, indexing is O(1) and the lookup by id is a binary
// search. The buffer never holds more than `capacity` entries: a batch that
// would overflow evicts first, and the part of a batch that would be evicted
// at once is never stored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "engine/LogEntry.h"
#include "engine/MessageModel.h"

namespace korvane {

class MonitorLog {
 public:
  static constexpr std::int64_t defaultCapacity = 10'000;

  // What one append or trim did, for views that insert and remove rows
  // instead of resetting: `evicted` entries left the front, then `appended`
  // entries were added at the back (old count − evicted + appended = new count).
  struct Change {
    std::size_t appended = 0;
    std::size_t evicted = 0;
    bool empty() const { return appended == 0 && evicted == 0; }
    friend bool operator==(const Change&, const Change&) = default;
  };

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = LogEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const LogEntry*;
    using reference = const LogEntry&;

    const_iterator() = default;
    const_iterator(const MonitorLog* log, std::size_t index) : log_(log), index_(index) {}
    reference operator*() const { return (*log_)[index_]; }
    pointer operator->() const { return &(*log_)[index_]; }
    reference operator[](difference_type n) const { return (*log_)[static_cast<std::size_t>(static_cast<difference_type>(index_) + n)]; }
    const_iterator& operator++() { ++index_; return *this; }
    const_iterator operator++(int) { auto copy = *this; ++index_; return copy; }
    const_iterator& operator--() { --index_; return *this; }
    const_iterator operator--(int) { auto copy = *this; --index_; return copy; }
    const_iterator& operator+=(difference_type n) { index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n); return *this; }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

   private:
    const MonitorLog* log_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;

  explicit MonitorLog(std::int64_t capacity = defaultCapacity) : capacity_(capacity) {}

  // ---- Entries (oldest first) ----
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const LogEntry& operator[](std::size_t index) const {
    std::size_t slot = head_ + index;
    if (slot >= ring_.size()) slot -= ring_.size();
    return ring_[slot];
  }
  const LogEntry& front() const { return (*this)[0]; }
  const LogEntry& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  std::reverse_iterator<const_iterator> rbegin() const { return std::reverse_iterator<const_iterator>(end()); }
  std::reverse_iterator<const_iterator> rend() const { return std::reverse_iterator<const_iterator>(begin()); }
  // The entries as a random-access range, oldest first (the log itself).
  const MonitorLog& entries() const { return *this; }
  std::vector<LogEntry> entriesCopy() const;

  // ---- Counts per group ----
  std::int64_t count(MessageGroup group) const { return counts_[static_cast<std::size_t>(group)]; }
  // Whether the group was ever counted.
  bool hasCount(MessageGroup group) const { return (countedGroups_ & typeBit(group)) != 0; }


  // ---- Capacity ----
  std::int64_t capacity() const { return capacity_; }
  // Sets the capacity without trimming (MonitorLog.trimToCapacity does that).
  // A capacity below 0 keeps the log empty, like 0.
  void setCapacity(std::int64_t capacity) { capacity_ = capacity; }

  // ---- Operations ----
  Change append(std::vector<LogEntry>&& entries);
  Change append(std::span<const LogEntry> entries);
  Change append(const std::vector<LogEntry>& entries) { return append(std::span<const LogEntry>(entries)); }
  Change trimToCapacity();
  // Binary search by id; nullptr when absent (evicted, or never there).
  const LogEntry* entryWithID(std::int64_t id) const;
  // In-place access for the model's delivery updates; nullptr when absent.
  LogEntry* entryWithID(std::int64_t id);
  // Index (oldest first) of the entry with that id, when present.
  std::optional<std::size_t> indexOfID(std::int64_t id) const;

  // Empties the entries and the counts; the capacity stays.
  void clear();

  // Bytes held by the log's own storage and its entries' heap parts (an estimate
  // that counts shared texts once per entry reference, not once per text).
  std::size_t memoryEstimate() const;

  friend bool operator==(const MonitorLog& a, const MonitorLog& b);

 private:
  std::size_t keepLimit() const { return capacity_ > 0 ? static_cast<std::size_t>(capacity_) : 0; }
  LogEntry& slotAt(std::size_t index) {
    std::size_t slot = head_ + index;
    if (slot >= ring_.size()) slot -= ring_.size();
    return ring_[slot];
  }
  void countIn(const LogEntry& entry);
  void countOut(const LogEntry& entry) { --counts_[static_cast<std::size_t>(groupOf(entry.kind))]; }
  // Removes the oldest entries; `release` frees their contents now (otherwise
  // the slots keep them until the append that follows overwrites them).
  void evictFront(std::size_t count, bool release = true);
  void reserveRing(std::size_t needed);
  template <typename Source>
  Change appendRange(Source& entries);

  std::vector<LogEntry> ring_;  // ring_.size() slots; live ones are [head_, head_ + size_) modulo the size
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  std::array<std::int64_t, messageGroupCount> counts_{};
  std::uint8_t countedGroups_ = 0;
  std::int64_t capacity_ = defaultCapacity;
};

}  // namespace korvane
