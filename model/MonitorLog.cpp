#include "model/MonitorLog.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace korvane {

std::vector<LogEntry> MonitorLog::entriesCopy() const { return {begin(), end()}; }

void MonitorLog::countIn(const LogEntry& entry) {
  const MessageGroup group = groupOf(entry.kind);
  ++counts_[static_cast<std::size_t>(group)];
  countedGroups_ = static_cast<std::uint8_t>(countedGroups_ | typeBit(group));
}

void MonitorLog::evictFront(std::size_t count, bool release) {
  count = std::min(count, size_);
  for (std::size_t i = 0; i < count; ++i) {
    LogEntry& slot = slotAt(i);
    countOut(slot);
    if (release) slot = LogEntry{};  // release its hits and long bytes now
  }
  head_ += count;
  if (head_ >= ring_.size() && !ring_.empty()) head_ -= ring_.size();
  size_ -= count;
  if (size_ == 0) head_ = 0;
}

void MonitorLog::reserveRing(std::size_t needed) {
  if (needed <= ring_.size()) return;
  std::size_t grown = std::max<std::size_t>({needed, ring_.size() * 2, 64});
  grown = std::min(grown, std::max(needed, keepLimit()));
  std::vector<LogEntry> fresh;
  fresh.reserve(grown);
  for (std::size_t i = 0; i < size_; ++i) fresh.push_back(std::move(slotAt(i)));
  fresh.resize(grown);
  ring_ = std::move(fresh);
  head_ = 0;
}

template <typename Source>
MonitorLog::Change MonitorLog::appendRange(Source& batch) {
  const std::size_t count = batch.size();
  if (count == 0) return {};
  const std::size_t limit = keepLimit();
  // The oldest entries beyond the capacity go: the log's own first, then,
  // when the batch alone is larger than the capacity, the batch's first.
  const std::size_t skip = count > limit ? count - limit : 0;
  for (std::size_t i = 0; i < skip; ++i) {
    // Counted in and out again: the group still gets its key.
    countIn(batch[i]);
    countOut(batch[i]);
  }
  const std::size_t keep = count - skip;
  const std::size_t evict = size_ + keep > limit ? size_ + keep - limit : 0;
  const bool full = ring_.size() == size_ && evict == keep;
  if (full) {
    // A full ring takes the new entries in exactly the evicted slots: each slot
    // is counted out and overwritten in one pass, so every entry is touched once.
    std::size_t slot = head_;
    for (std::size_t i = skip; i < count; ++i) {
      LogEntry& target = ring_[slot];
      countOut(target);
      countIn(batch[i]);
      if constexpr (std::is_const_v<std::remove_reference_t<decltype(batch[i])>>) {
        target = batch[i];
      } else {
        target = std::move(batch[i]);
      }
      if (++slot == ring_.size()) slot = 0;
    }
    head_ = slot == ring_.size() ? 0 : slot;
    return {keep, evict};
  }
  for (std::size_t i = skip; i < count; ++i) countIn(batch[i]);
  evictFront(evict, ring_.size() > size_);  // slots about to be overwritten need no release
  reserveRing(size_ + keep);
  for (std::size_t i = skip; i < count; ++i) {
    if constexpr (std::is_const_v<std::remove_reference_t<decltype(batch[i])>>) {
      slotAt(size_) = batch[i];
    } else {
      slotAt(size_) = std::move(batch[i]);
    }
    ++size_;
  }
  return {keep, evict};
}

MonitorLog::Change MonitorLog::append(std::vector<LogEntry>&& entries) { return appendRange(entries); }

MonitorLog::Change MonitorLog::append(std::span<const LogEntry> entries) { return appendRange(entries); }

MonitorLog::Change MonitorLog::trimToCapacity() {
  const std::size_t limit = keepLimit();
  if (size_ <= limit) return {};
  const std::size_t excess = size_ - limit;
  evictFront(excess);
  if (ring_.size() > std::max<std::size_t>(limit, 64)) {
    // Give back what a lowered capacity no longer needs.
    std::vector<LogEntry> fresh;
    fresh.reserve(std::max<std::size_t>(size_, 1));
    for (std::size_t i = 0; i < size_; ++i) fresh.push_back(std::move(slotAt(i)));
    ring_ = std::move(fresh);
    head_ = 0;
  }
  return {0, excess};
}

std::optional<std::size_t> MonitorLog::indexOfID(std::int64_t id) const {
  if (size_ == 0) return std::nullopt;
  // Outside the ids held (an entry already evicted, say): absent, without a search.
  const std::int64_t first = front().id;
  if (id < first || id > back().id) return std::nullopt;
  // Ids are unique and ascending, and usually consecutive (every decoded entry
  // logged): the entry then sits exactly `id − first` places in.
  const auto guess = static_cast<std::uint64_t>(id - first);
  if (guess < size_ && (*this)[static_cast<std::size_t>(guess)].id == id) return static_cast<std::size_t>(guess);
  const auto it = std::lower_bound(begin(), end(), id, [](const LogEntry& entry, std::int64_t value) {
    return entry.id < value;
  });
  if (it == end() || it->id != id) return std::nullopt;
  return static_cast<std::size_t>(it - begin());
}

const LogEntry* MonitorLog::entryWithID(std::int64_t id) const {
  const auto index = indexOfID(id);
  return index ? &(*this)[*index] : nullptr;
}

LogEntry* MonitorLog::entryWithID(std::int64_t id) {
  const auto index = indexOfID(id);
  return index ? &slotAt(*index) : nullptr;
}

void MonitorLog::clear() {
  ring_ = {};
  head_ = 0;
  size_ = 0;
  counts_ = {};
  countedGroups_ = 0;
}

std::size_t MonitorLog::memoryEstimate() const {
  std::size_t bytes = sizeof(*this) + ring_.capacity() * sizeof(LogEntry);
  for (const LogEntry& entry : *this) {
    if (entry.routedTo.spilled()) bytes += entry.routedTo.capacity() * sizeof(RouteHit);
    if (entry.bytes.size() > 3) bytes += entry.bytes.size() + 2 * sizeof(void*);
  }
  return bytes;
}

bool operator==(const MonitorLog& a, const MonitorLog& b) {
  return a.capacity_ == b.capacity_ && a.counts_ == b.counts_ && a.countedGroups_ == b.countedGroups_ &&
         a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace korvane
