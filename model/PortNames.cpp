#include "model/PortNames.h"

#include <algorithm>

namespace korvane {

namespace {

// Bytes of the UTF-8 character that starts with `lead` (a stray byte counts alone).
std::size_t characterLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool isControl(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (lead < 0x20 || lead == 0x7F) return true;
  // U+0080 … U+009F
  return lead == 0xC2 && character.size() == 2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

}  // namespace

std::string keptPortName(std::string_view name) {
  std::string kept;
  kept.reserve(std::min(name.size(), portNameLimit));
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = std::min(characterLength(static_cast<unsigned char>(name[at])), name.size() - at);
    const std::string_view character = name.substr(at, length);
    at += length;
    if (isControl(character)) continue;
    if (kept.size() + character.size() > portNameLimit) break;
    kept += character;
  }
  return kept;
}

}  // namespace korvane
