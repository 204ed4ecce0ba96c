#pragma once
// The counts of a sequencer client's input pool, read from the kernel's
// /proc/asound/seq/clients. The kernel prints, for every client:
//
//   Client 128 : "Korvane" [User Legacy]        ("[User]" before Linux 6.5)
//     Port   0 : "Input" (-We-)
//     ...
//     Output pool :
//       Pool size          : 500
//       ...
//     Input pool :
//       Pool size          : 2000
//       Cells in use       : 0
//       Peak cells in use  : 2000
//       Alloc success      : 2010
//       Alloc failures     : 3000
//
// "Alloc failures" counts the events refused because the pool was full. Those
// it held when the reader then learns of the overflow are thrown away
// unannounced: they are what was allocated (success) less what the reader
// took and what is still in use. The numbers are the kernel's ints, so they
// wrap; differences are taken modulo 2^32.

#include "platform/midi/MIDIServices.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace korvane::midi::alsa {

inline constexpr const char* sequencerClientsFile = "/proc/asound/seq/clients";

struct InputPoolCounts {
  std::uint32_t cellsInUse = 0;
  std::uint32_t allocSuccess = 0;
  std::uint32_t allocFailures = 0;
  friend bool operator==(const InputPoolCounts&, const InputPoolCounts&) = default;
};

// Finds one client's input pool in the file's lines, fed one at a time
// (without their line ends).
class InputPoolParser {
 public:
  explicit InputPoolParser(int client) : client_(client) {}
  void line(std::string_view text);
  // All three counts, once the client's input pool has shown them.
  std::optional<InputPoolCounts> counts() const;

 private:
  enum class Section { elsewhere, client, inputPool };
  int client_;
  Section section_ = Section::elsewhere;
  int clientParts_ = 0;
  std::optional<std::uint32_t> inUse_, success_, failures_;
};

// Reads the file through `buffer` (no allocation: the receive thread calls it);
// lines longer than the buffer are skipped. None when the file can't be read
// or doesn't show the client's input pool.
std::optional<InputPoolCounts> readInputPool(const char* path, int client, std::span<char> buffer);

// What the kernel threw away from a client's input queue, from the pool's
// counts read at each overflow. Where they can't be read, the overflow counts
// as one for now; the counts are totals, so the next reading gives the exact
// loss of every overflow since the last one, and the count is exact again.
// The receive thread keeps it; the totals may be read on any thread.
class InputLossCount {
 public:
  // The pool was made anew, with its counts at 0: losses of unknown size in
  // the old one stay counted as one each, for good.
  void restart();
  // An event was read from the queue; it had taken `cells` cells of the pool.
  void took(std::uint32_t cells) { cellsTaken_ += cells; }
  // A read said the kernel threw the queue away. `counts`: the pool's counts
  // read right then, none when they couldn't be read.
  void overflowed(const std::optional<InputPoolCounts>& counts);
  // A wait for input failed; whatever came meanwhile is counted as one loss.
  void failedWait();

  // Times the kernel reported an overflowed queue (and waits that failed).
  std::uint64_t overflows() const { return overflows_.load(std::memory_order_relaxed); }
  // The events lost since the start (never goes down), and whether that
  // count is exact (false while it holds a loss of unknown size): one value,
  // so the two always agree.
  LostInput reading() const {
    const std::uint64_t value = reading_.load(std::memory_order_relaxed);
    return {value >> 1, (value & inexactBit) == 0};
  }
  std::uint64_t lost() const { return reading().count; }
  bool exact() const { return reading().exact; }

  // For tests: runs on the counting thread right after each new count is
  // published. Null removes it; the function must outlive its use.
  void setPublishHook(const std::function<void()>* hook) { publishHook_ = hook; }

 private:
  static constexpr std::uint64_t inexactBit = 1;
  void publish();

  // Pool cells of the events read so far, and the kernel's loss as last
  // counted (both modulo 2^32, as the kernel's counts are).
  std::uint32_t cellsTaken_ = 0;
  std::uint32_t kernelLostSeen_ = 0;
  std::uint64_t counted_ = 0;     // losses whose size is known (or can no longer be)
  std::uint64_t unresolved_ = 0;  // overflows since the last reading, one each
  bool guessed_ = false;          // counted_ holds overflows of an old pool that were never read
  std::uint64_t published_ = 0;  // the count last published
  std::atomic<std::uint64_t> overflows_{0};
  std::atomic<std::uint64_t> reading_{0};  // the count << 1, with `inexactBit`
  const std::function<void()>* publishHook_ = nullptr;
};

// Cells a read event took in the pool: one, and one per 28 bytes of its data
// (a SysEx's bytes are stored in event-sized cells).
std::uint32_t poolCellsOf(bool variable, std::uint32_t dataLength);

}  // namespace korvane::midi::alsa
