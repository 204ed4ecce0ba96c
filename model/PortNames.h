#pragma once
// What the sequencer keeps of a port name. It stores at most 63 bytes and stops at a NUL,
// so a longer name reaches other programs cut, perhaps inside a letter. Korvane names its
// ports with what is kept, so that it lists them exactly as other programs see them.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr std::size_t portNameLimit = 63;  // bytes of UTF-8

// The name without bytes that aren't UTF-8 text and without control characters (NUL, C0,
// DEL, C1), cut after the last whole character that fits in portNameLimit bytes.
std::string keptPortName(std::string_view name);

}  // namespace korvane
