#include "model/PortNames.h"

#include <algorithm>

namespace korvane {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the well-formed UTF-8 character at the start of `text`; 0 when none starts
// there (a stray byte, an overlong form, a surrogate, a code point past U+10FFFF or a
// character cut short).
std::size_t characterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const auto at = [text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
  std::size_t length = 0;
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return 0;
  }
  if (at(1) < secondLow || at(1) > secondHigh) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!isContinuation(at(i))) return 0;
  return length;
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
    const std::size_t length = characterLength(name.substr(at));
    if (length == 0) {  // not text: other programs would list a name that isn't
      ++at;
      continue;
    }
    const std::string_view character = name.substr(at, length);
    at += length;
    if (isControl(character)) continue;
    if (kept.size() + character.size() > portNameLimit) break;
    kept += character;
  }
  return kept;
}

}  // namespace korvane
