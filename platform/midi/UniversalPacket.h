#pragma once
// What every layer needs to know of a Universal MIDI Packet's first word.

#include <algorithm>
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

// What a MIDI cable carries: 31,250 baud, ten bits a byte.
inline constexpr std::size_t cableBytesPerSecond = 3'125;

// The bytes a message of one or two words takes on a MIDI cable: a channel
// or system message its status and data bytes, a SysEx packet its data bytes
// and the F0 or F7 it opens or closes with; a MIDI 2.0 channel message as
// much as its MIDI 1.0 form. A utility message takes none.
constexpr std::size_t cableBytes(std::uint32_t firstWord) {
  const std::uint32_t type = firstWord >> 28;
  const auto status = static_cast<std::uint8_t>(firstWord >> 16);
  if (type == 1) return status == 0xF2 ? 3 : status == 0xF1 || status == 0xF3 ? 2 : 1;
  if (type == 2 || type == 4) return (status & 0xE0) == 0xC0 ? 2 : 3;  // program change, channel pressure: 2
  if (type == 3) {
    const std::uint32_t form = (firstWord >> 20) & 0xF;  // 0 whole, 1 start, 2 continue, 3 end
    const std::size_t data = std::min<std::uint32_t>((firstWord >> 16) & 0xF, 6);
    return data + (form == 0 || form == 1 ? 1 : 0) + (form == 0 || form == 3 ? 1 : 0);
  }
  return 0;
}

}  // namespace korvane::midi
