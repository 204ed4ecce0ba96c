#pragma once
// The bounded monitor log with its count per message group (Part 2.108).
// Minimal version; the model-monitor branch owns and replaces this file.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "engine/LogEntry.h"
#include "engine/MessageModel.h"

namespace korvane {

class MonitorLog {
 public:
  explicit MonitorLog(std::int64_t capacity = 10000) : capacity_(capacity) {}

  // Oldest first, ascending IDs.
  const std::deque<LogEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const LogEntry& operator[](std::size_t index) const { return entries_[index]; }

  std::int64_t count(MessageGroup group) const { return counts_[static_cast<std::size_t>(group)]; }
  std::int64_t capacity() const { return capacity_; }
  void setCapacity(std::int64_t capacity) { capacity_ = capacity; }

  // Appends in order, counts each entry's group, then trims. Returns the number evicted.
  std::size_t append(std::vector<LogEntry> batch) {
    if (batch.empty()) return 0;
    for (auto& entry : batch) {
      ++counts_[static_cast<std::size_t>(groupOf(entry.kind))];
      entries_.push_back(std::move(entry));
    }
    return trimToCapacity();
  }

  // Evicts the oldest entries beyond the capacity. Returns the number evicted.
  std::size_t trimToCapacity() {
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(capacity_, 0));
    if (entries_.size() <= limit) return 0;
    const std::size_t excess = entries_.size() - limit;
    for (std::size_t i = 0; i < excess; ++i) --counts_[static_cast<std::size_t>(groupOf(entries_[i].kind))];
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(excess));
    return excess;
  }

  void clear() {
    entries_.clear();
    counts_.fill(0);
  }

  const LogEntry* entryWithID(std::int64_t id) const {
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), id,
                                        [](const LogEntry& entry, std::int64_t value) { return entry.id < value; });
    return found != entries_.end() && found->id == id ? &*found : nullptr;
  }
  LogEntry* entryWithID(std::int64_t id) {
    return const_cast<LogEntry*>(static_cast<const MonitorLog*>(this)->entryWithID(id));
  }

  friend bool operator==(const MonitorLog&, const MonitorLog&) = default;

 private:
  std::deque<LogEntry> entries_;
  std::array<std::int64_t, messageGroupCount> counts_{};
  std::int64_t capacity_ = 10000;
};

}  // namespace korvane
