/*
 * Unit tests pin the text forms used for MIDI data: kind display names, the controller name table
 * and its lookup, blank trimming, note naming and parsing under two middle-C settings, and
 * elapsed-time, hex-byte and signed-number formatting. Most tests walk a table of cases and stream
 * the failing input into the gtest message, so a failed row names itself. The controller tables
 * are also checked for being built only once when several threads reach them first, and noteName
 * and parseNote are checked against each other over the whole range 0–127.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/TextForms.h"

namespace korvane {
namespace {

// ---- display names -------------------------------------------------------

TEST(TextForms, DisplayNamesFollowTheKindTable) {
  // Listed in the order of allMessageKinds, so the i-th entry is the display name of the i-th
  // kind.
  const std::vector<std::string_view> expected = {
      "Note On",  "Note Off",    "Poly Pressure", "Control",       "Program", "Pressure", "Pitch Bend",
      "SysEx",    "Time Code",   "Song Position", "Song Select",   "Tune Request", "Clock", "Start",
      "Continue", "Stop",        "Active Sensing", "Reset",        "Other"};
  // A size check first, so the index loop below cannot read past the end of expected when a kind
  // is added or removed.
  ASSERT_EQ(expected.size(), allMessageKinds.size());
  for (std::size_t i = 0; i < allMessageKinds.size(); ++i) {
    EXPECT_EQ(displayName(allMessageKinds[i]), expected[i]) << "kind " << i;
  }
}

// ---- controller names ----------------------------------------------------

TEST(TextForms, ControllerTableHas36NamesInAscendingOrder) {
  const auto& sorted = sortedControllerNames();
  ASSERT_EQ(sorted.size(), 36u);
  EXPECT_EQ(controllerNames().size(), 36u);
  // Strictly less, so a duplicated controller number fails here as well as one out of order.
  for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_LT(sorted[i - 1].first, sorted[i].first);
  EXPECT_EQ(sorted.front(), (std::pair<int, std::string>{0, "Bank Select"}));
  EXPECT_EQ(sorted.back(), (std::pair<int, std::string>{127, "Poly On"}));
  // Every entry of the sorted list must be found by controllerName with the same text, which ties
  // the two tables together.
  for (const auto& [number, name] : sorted) {
    ASSERT_TRUE(controllerName(number)) << number;
    EXPECT_EQ(*controllerName(number), name);
  }
}

TEST(TextForms, ControllerNamesLookup) {
  struct Case {
    int number;
    std::optional<std::string_view> name;
  };
  // Numbers without a name, such as 3 and 9, and numbers outside 0–127 such as 128 and -1, give
  // nullopt rather than a wrapped or nearby name.
  const std::vector<Case> cases = {
      {0, "Bank Select"},   {1, "Mod Wheel"},      {7, "Volume"},        {10, "Pan"},
      {32, "Bank Select LSB"}, {64, "Sustain"},    {65, "Portamento"},   {84, "Portamento Ctrl"},
      {96, "Data +"},       {97, "Data \u2212"},   {99, "NRPN MSB"},     {101, "RPN MSB"},
      {121, "Reset Controllers"}, {123, "All Notes Off"}, {127, "Poly On"},
      {3, std::nullopt},    {9, std::nullopt},     {128, std::nullopt},  {-1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(controllerName(c.number), c.name) << c.number;
  // Controller 97 ends with the minus sign U+2212, not a hyphen.
  EXPECT_EQ(*controllerName(97), "Data \xE2\x88\x92");
}

// Eight threads race to the first call of each accessor; the two sets of addresses must each hold
// a single element, meaning one shared object per table.
TEST(TextForms, ControllerTablesAreBuiltOnceAcrossThreads) {
  std::vector<std::thread> threads;
  std::vector<const void*> maps(8), lists(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      maps[static_cast<std::size_t>(i)] = &controllerNames();
      lists[static_cast<std::size_t>(i)] = &sortedControllerNames();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::set<const void*>(maps.begin(), maps.end()).size(), 1u);
  EXPECT_EQ(std::set<const void*>(lists.begin(), lists.end()).size(), 1u);
}

// ---- trimBlanks ----------------------------------------------------------

TEST(TextForms, TrimBlanksRemovesHorizontalBlanksOnly) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  // Only horizontal blanks at either end go, including multi-byte UTF-8 ones; any line break stops
  // the trimming, and inner characters stay. A lone 0xA0 is kept because the no-break space is the
  // two-byte sequence C2 A0 in UTF-8, so only whole sequences are matched, and an invalid 0xFF is
  // kept while the ASCII spaces around it are removed.
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {" c4 ", "c4"},
      {"\tc4\t", "c4"},
      {"\u00A0c4\u00A0", "c4"},          // no-break space
      {"\u3000c4\u3000", "c4"},          // ideographic space
      {"\u2003\u202F c4 \u205F\u1680", "c4"},
      {"\nc4\n", "\nc4\n"},              // line breaks stay
      {" \r\nc4 ", "\r\nc4"},
      {"c 4", "c 4"},                    // inner blanks stay
      {"\u2028c4", "\u2028c4"},          // line separator is a line break
      {"\u266F", "\u266F"},
      {" \xFF ", "\xFF"},                // invalid UTF-8 is kept
      {"\xA0", "\xA0"},                  // a lone continuation byte is not U+00A0
  };
  for (const auto& c : cases) EXPECT_EQ(trimBlanks(c.text), c.trimmed) << "'" << c.text << "'";
}

// ---- noteName ------------------------------------------------------------

TEST(TextForms, NoteNames) {
  struct Case {
    int note;
    std::string_view c4;
    std::string_view c3;
  };
  // Under c4 the octave is note / 12 - 1, so 127 is 10 × 12 + 7, G9; under c3 every octave number
  // is one lower. Notes outside 0–127 are clamped: -5 and the int minimum name note 0, 200 and the
  // int maximum name note 127.
  const std::vector<Case> cases = {
      {60, "C4", "C3"},        {61, "C\u266F4", "C\u266F3"}, {0, "C-1", "C-2"},   {11, "B-1", "B-2"},
      {12, "C0", "C-1"},       {24, "C1", "C0"},             {127, "G9", "G8"},    {69, "A4", "A3"},
      {70, "A\u266F4", "A\u266F3"}, {-5, "C-1", "C-2"},      {200, "G9", "G8"},    {59, "B3", "B2"},
      {std::numeric_limits<int>::min(), "C-1", "C-2"},       {std::numeric_limits<int>::max(), "G9", "G8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(noteName(c.note, MiddleC::c4), c.c4) << c.note;
    EXPECT_EQ(noteName(c.note, MiddleC::c3), c.c3) << c.note;
  }
  // No flats are ever produced, and every name parses back to its note.
  for (int note = 0; note <= 127; ++note) {
    for (auto middleC : {MiddleC::c3, MiddleC::c4}) {
      EXPECT_EQ(parseNote(noteName(note, middleC), middleC), note) << note;
    }
  }
}

// ---- parseNote -----------------------------------------------------------

TEST(TextForms, ParseNoteUnderBothSettings) {
  struct Case {
    std::string_view text;
    std::optional<int> c4;
    std::optional<int> c3;
  };
  const auto none = std::nullopt;
  // A plain whole number, optionally signed or zero-padded, is a note number only within 0–127,
  // and values past the 64-bit range are refused rather than wrapped. A name is a letter A–G in
  // either case, at most one accidental, then a signed octave number with no inner blank; blanks
  // around it are trimmed first, line breaks are not. Under c4 a name is (octave + 1) × 12 +
  // letter + accidental: Bb2 is 3 × 12 + 11 − 1 = 46, and Cb4 is 60 − 1 = 59, in the octave below.
  const std::vector<Case> cases = {
      // Whole numbers are note numbers whatever the setting.
      {"60", 60, 60},
      {"+64", 64, 64},
      {"0", 0, 0},
      {"-0", 0, 0},
      {"127", 127, 127},
      {"0127", 127, 127},
      {"128", none, none},
      {"-1", none, none},
      {"99999999999999999999", none, none},  // beyond 64 bits
      {"9223372036854775807", none, none},
      {"-9223372036854775808", none, none},
      {" 60 ", 60, 60},
      // Names.
      {"c4", 60, 72},
      {"C4", 60, 72},
      {"  c4\t", 60, 72},
      {"\u00A0C4\u3000", 60, 72},
      {"F#3", 54, 66},
      {"Bb2", 46, 58},
      {"E\u266D4", 63, 75},
      {"B#3", 60, 72},
      {"Cb4", 59, 71},
      {"C-1", 0, 12},
      {"C-2", none, 0},
      {"C+4", 60, 72},
      {"c\u266F4", 61, 73},
      {"CB-1", none, 11},
      {"G9", 127, none},
      {"G8", 115, 127},
      {"G#9", none, none},
      {"A4", 69, 81},
      {"bb4", 70, 82},
      {"B4", 71, 83},
      {"c04", 60, 72},
      {"C99999999999999999999", none, none},
      {"C9223372036854775807", none, none},
      {"C-9223372036854775808", none, none},
      // Not notes.
      {"", none, none},
      {"   ", none, none},
      {"H4", none, none},
      {"C", none, none},
      {"C#", none, none},
      {"C 4", none, none},
      {"C##4", none, none},
      {"C#b4", none, none},
      {"C4.0", none, none},
      {"C+", none, none},
      {"C-", none, none},
      {"+", none, none},
      {"-", none, none},
      {"+-1", none, none},
      {"\nC4", none, none},
      {"C4\n", none, none},
      {"\u266F4", none, none},
      {"\xC3\xA7" "4", none, none},  // ç4
  };
  // Under c3 every name lands 12 higher, and the range check comes after octave and accidental are
  // applied: CB-1 under c3 is (−1 + 2) × 12 − 1 = 11, while under c4 it would be −1 and is
  // refused; G8 is 127 under c3, where G9 would be 139.
  for (const auto& c : cases) {
    EXPECT_EQ(parseNote(c.text, MiddleC::c4), c.c4) << "c4: '" << c.text << "'";
    EXPECT_EQ(parseNote(c.text, MiddleC::c3), c.c3) << "c3: '" << c.text << "'";
  }
}

// ---- elapsedText ---------------------------------------------------------

TEST(TextForms, ElapsedTexts) {
  struct Case {
    double seconds;
    std::string_view text;
  };
  // Minutes are neither capped at 59 nor fixed to two digits (3725.25 gives 62:05.250, 6000 gives
  // 100:00.000), and the fraction rounds to the nearest millisecond, so 0.0004 shows 000 and
  // 0.0005 shows 001. Negative values, negative zero, NaN and negative infinity all show zero.
  const std::vector<Case> cases = {
      {0, "00:00.000"},
      {75.5, "01:15.500"},
      {3725.25, "62:05.250"},
      {59.9996, "00:60.000"},
      {0.0004, "00:00.000"},
      {0.0005, "00:00.001"},
      {1.5, "00:01.500"},
      {60, "01:00.000"},
      {600.125, "10:00.125"},
      {6000, "100:00.000"},
      {-3, "00:00.000"},
      {-0.0, "00:00.000"},
      {std::numeric_limits<double>::quiet_NaN(), "00:00.000"},
      {-std::numeric_limits<double>::infinity(), "00:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(elapsedText(c.seconds), c.text) << c.seconds;
  // Positive infinity is only required to give some text, not a particular one.
  EXPECT_FALSE(elapsedText(std::numeric_limits<double>::infinity()).empty());
}

// ---- hexText -------------------------------------------------------------

TEST(TextForms, HexTexts) {
  constexpr auto all = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::size_t limit;
    std::string_view text;
  };
  // Bytes print as two uppercase hex digits separated by spaces. When there are more bytes than
  // the limit, the first limit bytes are shown, then an ellipsis and the last byte: six bytes with
  // limit 4 give four bytes, the ellipsis and F7. With limit 0 the text starts with the separator
  // space.
  const std::vector<Case> cases = {
      {{}, all, ""},
      {{}, 0, ""},
      {{0xF8}, all, "F8"},
      {{0x00, 0x0a, 0xff}, all, "00 0A FF"},
      {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, 4, "F0 7E 7F 06 \u2026 F7"},
      {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, 6, "F0 7E 7F 06 01 F7"},
      {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, 7, "F0 7E 7F 06 01 F7"},
      {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, 5, "F0 7E 7F 06 01 \u2026 F7"},
      {{0x90, 0x3C}, 0, " \u2026 3C"},
      {{0x90}, 0, " \u2026 90"},
      {{0x90, 0x3C, 0x40}, 1, "90 \u2026 40"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexText(c.bytes, c.limit), c.text) << c.text;
  const std::vector<std::uint8_t> two = {0xAB, 0xCD};
  // Without a limit every byte is printed.
  EXPECT_EQ(hexText(two), "AB CD");
}

// ---- signedText ----------------------------------------------------------

TEST(TextForms, SignedTexts) {
  struct Case {
    long long value;
    std::string_view text;
  };
  // Only nonzero values get a sign, so 0 is bare and 1 becomes +1; both long long extremes must
  // print in full, including the minimum, whose magnitude does not fit a long long.
  const std::vector<Case> cases = {
      {0, "0"},
      {1, "+1"},
      {12, "+12"},
      {8191, "+8191"},
      {-12, "-12"},
      {-8192, "-8192"},
      {std::numeric_limits<long long>::max(), "+9223372036854775807"},
      {std::numeric_limits<long long>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(signedText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace korvane
