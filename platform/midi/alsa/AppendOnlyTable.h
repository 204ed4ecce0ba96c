#pragma once
// A table that only grows, read without a lock: entries are appended by one
// writer at a time (callers serialise appends) and never change afterwards,
// so the receive thread can look one up while the main thread adds more.
// Storage comes in fixed chunks that never move.

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace korvane::midi::alsa {

template <class Entry, std::size_t ChunkSize = 1024, std::size_t MaxChunks = 4096>
class AppendOnlyTable {
  static_assert(std::is_trivially_copyable_v<Entry>);

 public:
  static constexpr std::size_t capacity = ChunkSize * MaxChunks;

  AppendOnlyTable() = default;
  ~AppendOnlyTable() {
    for (auto& chunk : chunks_) delete[] chunk.load(std::memory_order_relaxed);
  }
  AppendOnlyTable(const AppendOnlyTable&) = delete;
  AppendOnlyTable& operator=(const AppendOnlyTable&) = delete;

  // The new entry's index; false when the table is full. One caller at a time.
  bool append(const Entry& entry, std::size_t& index) {
    index = size_.load(std::memory_order_relaxed);
    if (index >= capacity) return false;
    auto& chunk = chunks_[index / ChunkSize];
    Entry* data = chunk.load(std::memory_order_relaxed);
    if (data == nullptr) {
      data = new Entry[ChunkSize]();
      chunk.store(data, std::memory_order_relaxed);
    }
    data[index % ChunkSize] = entry;
    size_.store(index + 1, std::memory_order_release);  // publishes the entry and its chunk
    return true;
  }

  // Any thread, no lock: the entry at `index`, or null when there is none yet.
  const Entry* find(std::size_t index) const {
    if (index >= size_.load(std::memory_order_acquire)) return nullptr;
    return &chunks_[index / ChunkSize].load(std::memory_order_relaxed)[index % ChunkSize];
  }

  std::size_t size() const { return size_.load(std::memory_order_acquire); }

 private:
  std::array<std::atomic<Entry*>, MaxChunks> chunks_{};
  std::atomic<std::size_t> size_{0};
};

}  // namespace korvane::midi::alsa
