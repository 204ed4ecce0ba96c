#pragma once
// What every layer needs to know of a Universal MIDI Packet's first word.

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane::midi {

// Words a message occupies, by its message type (bits 28-31 of the first word).
constexpr std::size_t umpWordCount(std::uint32_t firstWord) {
  constexpr std::array<std::uint8_t, 16> words = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
  return words[firstWord >> 28];
}

// The status byte of a one-byte system real-time message (clock, start,
// continue, stop, active sensing, reset): the only kind that may go out in
// the middle of a SysEx.
constexpr bool isRealtimeStatus(std::uint8_t status) { return status >= 0xF8; }

// A system message (type 1) with a real-time status.
constexpr bool isRealtime(std::uint32_t firstWord) {
  return (firstWord >> 28) == 1 && isRealtimeStatus(static_cast<std::uint8_t>(firstWord >> 16));
}

}  // namespace korvane::midi
