#pragma once
// Events packed as the sequencer's write() takes them (each event, then the
// bytes of a variable-length one) and written so that none is written twice.
//
// The kernel takes a write event by event and stops at one it refuses,
// returning how much it took before it. An event to several listeners (a
// port's subscribers, or Midi Through passing it on) is refused when one of
// them refuses it, after the others got it: written again, it would reach
// them twice. The library's snd_seq_drain_output does just that (after a
// short write it writes the rest again, starting with the refused event), so
// the layer keeps its own buffer: a refused event is dropped and reported,
// and writing goes on after it.

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/types.h>
#include <vector>

namespace korvane::midi::alsa {

class OutputBuffer {
 public:
  explicit OutputBuffer(std::size_t capacity) : bytes_(capacity) {}

  std::size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }
  void clear() { used_ = 0; }

  // False when the event doesn't fit in what is left.
  bool add(const snd_seq_event_t& event) {
    const std::size_t length = lengthOf(event);
    if (bytes_.size() - used_ < length) return false;
    std::memcpy(bytes_.data() + used_, &event, sizeof event);
    if (length > sizeof event) {
      std::memcpy(bytes_.data() + used_ + sizeof event, event.data.ext.ptr, length - sizeof event);
    }
    used_ += length;
    return true;
  }

  // Writes everything with `write(bytes, length)` (what the sequencer's
  // write() returns: the bytes taken, or -errno). For each event refused,
  // `refused(error)` is called with the write's error, or 0 when the write
  // stopped short without one; the event is dropped. Empty afterwards.
  template <class Write, class Refused>
  void flush(Write&& write, Refused&& refused) {
    std::size_t offset = 0;
    while (offset < used_) {
      const ssize_t taken = write(bytes_.data() + offset, used_ - offset);
      if (taken == -EINTR) continue;
      if (taken >= 0 && static_cast<std::size_t>(taken) >= used_ - offset) break;
      std::size_t at = offset;
      if (taken > 0) {
        // Whole events are taken: find the one the kernel stopped at.
        while (at < used_ && at + eventLength(at) <= offset + static_cast<std::size_t>(taken)) at += eventLength(at);
        if (at >= used_) break;
      }
      refused(taken < 0 ? static_cast<int>(taken) : 0);
      offset = at + eventLength(at);
    }
    used_ = 0;
  }

  static std::size_t lengthOf(const snd_seq_event_t& event) {
    const bool variable = (event.flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE;
    return sizeof event + (variable ? event.data.ext.len : 0);
  }

 private:
  std::size_t eventLength(std::size_t at) const {
    snd_seq_event_t event;
    std::memcpy(&event, bytes_.data() + at, sizeof event);
    return lengthOf(event);
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t used_ = 0;
};

}  // namespace korvane::midi::alsa
