#pragma once
// Text forms of the message vocabulary (Part 1.101): display names of the
// message kinds, controller names, note names and their parsing, elapsed
// times, byte strings and signed numbers. Pure functions, any thread.
// Every text is UTF-8.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/MessageModel.h"

namespace korvane {

// "Note On", "Control", "Continue", ... (static text, never dangles).
std::string_view displayName(MessageKind kind);

// The 36 named controllers, built once (thread-safely) on first use.
const std::unordered_map<int, std::string>& controllerNames();
// The name of a controller number, or none when the table has no name for it.
// The view points into the table above and lives as long as the process.
std::optional<std::string_view> controllerName(int number);
// The same table in ascending controller number, built once on first use.
const std::vector<std::pair<int, std::string>>& sortedControllerNames();

// Removes horizontal blanks from both ends: tab and every Unicode space
// separator (U+0020, U+00A0, U+1680, U+2000 to U+200A, U+202F, U+205F,
// U+3000). Line breaks stay. Invalid UTF-8 is never treated as a blank.
std::string_view trimBlanks(std::string_view text);

// "C4", "C♯4", "C-1": the note clamped to 0 to 127, named under the setting.
std::string noteName(int note, MiddleC middleC);

// A note number 0 to 127 from a number ("60", "+64") or a name ("F#3", "Bb2",
// "E♭4", "c♯4"); none for anything else or a note out of range.
std::optional<int> parseNote(std::string_view text, MiddleC middleC);

// "%02d:%06.3f" of minutes and the rest: 75.5 reads 01:15.500.
std::string elapsedText(double seconds);

// The first `limit` bytes as upper-case hex pairs joined by blanks, then
// " … " and the last byte when there are more.
std::string hexText(std::span<const std::uint8_t> bytes,
                    std::size_t limit = std::numeric_limits<std::size_t>::max());

// "+12", "0", "-12".
std::string signedText(long long value);

}  // namespace korvane
