/*
 * Implements the vocabulary's text forms from fixed tables: kind names, controller names and
 * sharp-only pitch names. A small UTF-8 decoder, decodeAt, walks text by code point for trimBlanks
 * and parseNote. parseNote reuses trimBlanks and parseWholeInteger, and both noteName and
 * parseNote apply the same middle-C octave offset. The controller lookups build their containers
 * once, in function-local statics.
 */
#include "engine/TextForms.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace korvane {

namespace {

// Indexed by the raw MessageKind value, so its order must follow the enum. The last entry,
// "Other", doubles as the fallback in displayName.
constexpr std::array<std::string_view, messageKindCount> kindNames = {
    "Note On", "Note Off",      "Poly Pressure", "Control", "Program",  "Pressure", "Pitch Bend",
    "SysEx",   "Time Code",     "Song Position", "Song Select", "Tune Request", "Clock", "Start",
    "Continue", "Stop",         "Active Sensing", "Reset",  "Other"};

struct ControllerName {
  int number;
  std::string_view name;
};

// Controller numbers that are not listed, such as 3 or 9, have no name. The entries are already in
// ascending number order.
constexpr std::array<ControllerName, 36> controllerTable = {{
    {0, "Bank Select"},     {1, "Mod Wheel"},       {2, "Breath"},          {4, "Foot"},
    {5, "Portamento Time"}, {6, "Data Entry"},      {7, "Volume"},          {8, "Balance"},
    {10, "Pan"},            {11, "Expression"},     {32, "Bank Select LSB"}, {64, "Sustain"},
    {65, "Portamento"},     {66, "Sostenuto"},      {67, "Soft Pedal"},     {71, "Resonance"},
    {72, "Release"},        {73, "Attack"},         {74, "Brightness"},     {84, "Portamento Ctrl"},
    {91, "Reverb"},         {93, "Chorus"},         {96, "Data +"},         {97, "Data \u2212"},
    {98, "NRPN LSB"},       {99, "NRPN MSB"},       {100, "RPN LSB"},       {101, "RPN MSB"},
    {120, "All Sound Off"}, {121, "Reset Controllers"}, {122, "Local Control"}, {123, "All Notes Off"},
    {124, "Omni Off"},      {125, "Omni On"},       {126, "Mono On"},       {127, "Poly On"},
}};

// Indexed by note % 12. Only sharps appear, so noteName never produces a flat name.
constexpr std::array<std::string_view, 12> pitchNames = {"C",     "C\u266F", "D",     "D\u266F",
                                                         "E",     "F",       "F\u266F", "G",
                                                         "G\u266F", "A",     "A\u266F", "B"};

bool isHorizontalBlank(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence at `text[index]`; returns the code point and its
// length, or (U+FFFD-like sentinel, 1) for an invalid or truncated sequence.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t index) {
  // This value lies above every Unicode code point, so it never equals a blank or a sign that
  // callers compare against.
  constexpr char32_t invalid = 0xFFFFFFFF;
  const auto lead = static_cast<unsigned char>(text[index]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return {invalid, 1};
  }
  // A sequence cut off by the end of the text reports length 1, so callers step past a single byte
  // and never read out of bounds.
  if (index + length > text.size()) return {invalid, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[index + i]);
    if ((next & 0xC0) != 0x80) return {invalid, 1};
    // For example, E2 99 AF: lead & 0x0F = 2, then (2 << 6) | 0x19 = 0x99, then (0x99 << 6) | 0x2F
    // = 0x266F, the sharp sign.
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

// Parses a whole base-10 integer with an optional leading sign, as a 64-bit
// signed value; none for anything else or a value out of range.
std::optional<long long> parseWholeInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Leaves only plain ASCII digits, so inner spaces, "1.0" and "0x10" are all rejected.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // Accumulate negatively so that the most negative value fits.
  long long value = 0;
  for (char c : text) {
    const int digit = c - '0';
    // Rejects exactly the cases where value * 10 - digit would go below the minimum. Division of a
    // negative number truncates toward zero, which rounds up, so for integers the bound is exact.
    if (value < (std::numeric_limits<long long>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // "-9223372036854775808" is accepted. Without a minus sign the same digits are rejected,
    // because negating the minimum would overflow.
    if (value == std::numeric_limits<long long>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

// High nibble first, in upper case: 0x0A gives "0A".
void appendHexByte(std::string& out, std::uint8_t byte) {
  constexpr char digits[] = "0123456789ABCDEF";
  out.push_back(digits[byte >> 4]);
  out.push_back(digits[byte & 0x0F]);
}

}  // namespace

std::string_view displayName(MessageKind kind) {
  const auto raw = static_cast<std::size_t>(kind);
  // A raw value past the table falls back to "Other".
  return raw < kindNames.size() ? kindNames[raw] : kindNames.back();
}

const std::unordered_map<int, std::string>& controllerNames() {
  // Function-local static: it is initialised once, and C++ makes that first-use initialisation
  // thread-safe. Afterwards it is only read.
  static const std::unordered_map<int, std::string> table = [] {
    std::unordered_map<int, std::string> names;
    names.reserve(controllerTable.size());
    for (const auto& entry : controllerTable) names.emplace(entry.number, std::string(entry.name));
    return names;
  }();
  return table;
}

std::optional<std::string_view> controllerName(int number) {
  const auto& names = controllerNames();
  const auto found = names.find(number);
  if (found == names.end()) return std::nullopt;
  // The view points into the static map's string, which stays valid because the map is never
  // changed after it is built.
  return std::string_view(found->second);
}

const std::vector<std::pair<int, std::string>>& sortedControllerNames() {
  static const std::vector<std::pair<int, std::string>> sorted = [] {
    std::vector<std::pair<int, std::string>> list;
    list.reserve(controllerTable.size());
    for (const auto& entry : controllerTable) list.emplace_back(entry.number, std::string(entry.name));
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return list;
  }();
  return sorted;
}

std::string_view trimBlanks(std::string_view text) {
  std::size_t begin = 0;
  // Invalid bytes decode to the sentinel, which is not a blank, so trimming from the front stops
  // there.
  while (begin < text.size()) {
    const auto [code, length] = decodeAt(text, begin);
    if (!isHorizontalBlank(code)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the lead byte of the last sequence (at most 3 continuation bytes).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto [code, length] = decodeAt(text, start);
    // Stops when the sequence found by stepping back does not end exactly at `end`, as with stray
    // continuation bytes. For example, "a" C2 A0: start goes back from 2 to 1, decodes U+00A0 with
    // length 2, 1 + 2 = 3 = end, so end becomes 1.
    if (start + length != end || !isHorizontalBlank(code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string noteName(int note, MiddleC middleC) {
  const int clamped = std::clamp(note, 0, 127);
  // Note 60 gives 60 / 12 - 1 = 4, "C4", under C4 and 3, "C3", under C3. Note 127 gives G9 under
  // C4, and note 0 gives C-1 or C-2.
  const int octave = clamped / 12 - (middleC == MiddleC::c4 ? 1 : 2);
  std::string text(pitchNames[static_cast<std::size_t>(clamped % 12)]);
  text += std::to_string(octave);
  return text;
}

std::optional<int> parseNote(std::string_view text, MiddleC middleC) {
  const std::string_view trimmed = trimBlanks(text);
  // A number wins over a name. A value out of range, such as "128" or "-1", returns none rather
  // than being read as a name.
  if (const auto number = parseWholeInteger(trimmed)) {
    if (*number < 0 || *number > 127) return std::nullopt;
    return static_cast<int>(*number);
  }
  // Upper-case (only ASCII letters can become a pitch letter or a flat), then
  // map the sharp and flat signs to '#' and 'B'.
  std::string upper;
  upper.reserve(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size();) {
    const auto [code, length] = decodeAt(trimmed, i);
    // Lower-case b is also upper-cased to 'B', so "Bb2" becomes "BB2": the first B is the pitch
    // and the second is the flat. Any other non-ASCII sequence is copied unchanged, and the parse
    // then fails.
    if (code == 0x266F) {
      upper.push_back('#');
    } else if (code == 0x266D) {
      upper.push_back('B');
    } else if (length == 1 && trimmed[i] >= 'a' && trimmed[i] <= 'z') {
      upper.push_back(static_cast<char>(trimmed[i] - 'a' + 'A'));
    } else {
      upper.append(trimmed.substr(i, length));
    }
    i += length;
  }

  std::string_view rest = upper;
  if (rest.empty()) return std::nullopt;
  int pitch = 0;
  switch (rest.front()) {
    case 'C': pitch = 0; break;
    case 'D': pitch = 2; break;
    case 'E': pitch = 4; break;
    case 'F': pitch = 5; break;
    case 'G': pitch = 7; break;
    case 'A': pitch = 9; break;
    case 'B': pitch = 11; break;
    default: return std::nullopt;
  }
  rest.remove_prefix(1);
  int accidental = 0;
  if (!rest.empty() && rest.front() == '#') {
    accidental = 1;
    rest.remove_prefix(1);
  } else if (!rest.empty() && rest.front() == 'B') {
    accidental = -1;
    rest.remove_prefix(1);
  }
  // The rest must be a whole signed number, so "C-1" works, while "C" or "C#" alone leave an empty
  // rest and give none.
  const auto octave = parseWholeInteger(rest);
  if (!octave) return std::nullopt;
  // Any octave outside this range gives a note outside 0 to 127 under both settings.
  if (*octave < -20 || *octave > 20) return std::nullopt;
  // "Bb2" under C4 gives (2 + 1) * 12 + 11 - 1 = 46, and under C3 gives 58. "Cb-1" under C4 gives
  // -1 and is rejected below.
  const long long note = (*octave + (middleC == MiddleC::c4 ? 1 : 2)) * 12 + pitch + accidental;
  if (note < 0 || note > 127) return std::nullopt;
  return static_cast<int>(note);
}

std::string elapsedText(double seconds) {
  // NaN fails every comparison, so the negated test sends it to 0 together with negative values.
  if (!(seconds > 0)) seconds = 0;                     // negative and NaN
  seconds = std::min(seconds, 1e15);                   // keep the minutes representable
  const auto minutes = static_cast<long long>(seconds / 60);
  const double rest = seconds - static_cast<double>(minutes) * 60;
  char buffer[64];
  // 75.5 seconds gives minutes = 1 and rest = 15.5, printed as "01:15.500". The 1e15 cap keeps the
  // minutes under about 1.7e13, well inside long long.
  std::snprintf(buffer, sizeof buffer, "%02lld:%06.3f", minutes, rest);
  return buffer;
}

std::string hexText(std::span<const std::uint8_t> bytes, std::size_t limit) {
  std::string text;
  if (bytes.empty()) return text;
  // The reserve allows 3 characters per shown byte plus the " … " and the last byte. A limit of 0
  // on bytes that are not empty gives " … " followed by the last byte alone.
  const std::size_t shown = std::min(limit, bytes.size());
  text.reserve(shown * 3 + 8);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text.push_back(' ');
    appendHexByte(text, bytes[i]);
  }
  // Bytes F0 43 10 F7 with limit 2 give "F0 43 … F7".
  if (bytes.size() > limit) {
    text += " \u2026 ";
    appendHexByte(text, bytes.back());
  }
  return text;
}

std::string signedText(long long value) {
  std::string text = std::to_string(value);
  // std::to_string already supplies the minus sign; zero stays "0".
  if (value > 0) text.insert(text.begin(), '+');
  return text;
}

}  // namespace korvane
