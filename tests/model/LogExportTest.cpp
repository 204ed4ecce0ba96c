/*
 * Checks the monitor log's CSV export and its search filter against small hand-built logs. Builder
 * helpers make note-on, control-change and system entries whose raw bytes agree with their fields,
 * and logOf wraps them in a MonitorLog with capacity 100. Tests compare either whole CSV texts or
 * single columns through csvValue, csvRoutedTo, csvStatusText and appendCSVField, or they compare
 * the ids that filterLog returns. Every entry shares time 75.5 s, which the CSV writes as
 * 01:15.500 (1 minute, 15.5 seconds), so lines differ only by source, kind and bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/LogExport.h"

namespace korvane {
namespace {

// Builds a note-on whose bytes match its fields, so raw-column checks agree with the data columns.
// The defaults give channel 1, note 60 and velocity 100.
LogEntry note(std::int64_t id, std::string source = "Keys", int channel = 1, int note = 60, int velocity = 100) {
  LogEntry e;
  e.id = id;
  e.time = 75.5;
  e.sourceID = 1;
  e.sourceName = std::move(source);
  e.kind = MessageKind::noteOn;
  e.channel = channel;
  e.data1 = note;
  e.data2 = velocity;
  // The status byte is 0x90 plus the zero-based channel. With the defaults the bytes are 90 3C 64,
  // which is 0x90 followed by 60 and 100 in hex.
  e.bytes = MIDIBytes{static_cast<std::uint8_t>(0x90 + channel - 1), static_cast<std::uint8_t>(note),
                      static_cast<std::uint8_t>(velocity)};
  return e;
}

// Starts from a note entry so the time and source id match, then overwrites kind, data and bytes.
// The status byte is fixed at 0xB0, so the raw column always reads as channel 1.
LogEntry cc(std::int64_t id, int number, int value, std::string source = "Knobs") {
  LogEntry e = note(id, std::move(source));
  e.kind = MessageKind::controlChange;
  e.data1 = number;
  e.data2 = value;
  e.bytes = MIDIBytes{0xB0, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value)};
  return e;
}

// Clearing the channel is what leaves the CSV channel column empty for clock, sysex and similar
// entries. The bytes hold only the status byte.
LogEntry system(std::int64_t id, MessageKind kind, std::uint8_t status) {
  LogEntry e = note(id, "Clock Box");
  e.kind = kind;
  e.channel.reset();
  e.data1 = 0;
  e.data2 = 0;
  e.bytes = MIDIBytes{status};
  return e;
}

MonitorLog logOf(std::vector<LogEntry> entries) {
  MonitorLog log(100);
  log.append(std::move(entries));
  return log;
}

std::vector<std::int64_t> idsOf(const std::vector<LogEntry>& entries) {
  std::vector<std::int64_t> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  return ids;
}

// ---- CSV ----

TEST(LogCSV, EmptyLogIsTheHeaderAlone) {
  // With no entries the text is the header alone, with no line feed after it.
  EXPECT_EQ(logCSV(MonitorLog(10), MiddleC::c4), "time,source,channel,type,data,value,routed_to,raw");
}

TEST(LogCSV, NoteOnLine) {
  const auto csv = logCSV(logOf({note(0)}), MiddleC::c4);
  EXPECT_EQ(csv,
            "time,source,channel,type,data,value,routed_to,raw\n"
            "01:15.500,Keys,1,Note On,C4  60,100,,90 3C 64");
  EXPECT_EQ(csv.back(), '4');  // no line feed after the last line
}

TEST(LogCSV, MiddleCSettingNamesTheNote) {
  const auto csv = logCSV(logOf({note(0)}), MiddleC::c3);
  // With MiddleC::c3, note 60 is named C3 instead of C4.
  EXPECT_NE(csv.find("C3  60"), std::string::npos);
}

struct ValueCase {
  MessageKind kind;
  int data1;
  int data2;
  std::string value;
};

// Program change and channel pressure report data1. Pitch bend, clock and sysex show an em dash.
// The remaining channel kinds report data2, e.g. velocity 100 or controller value 99.
TEST(LogCSV, ValueColumnByKind) {
  const std::vector<ValueCase> cases = {
      {MessageKind::noteOn, 60, 100, "100"},       {MessageKind::noteOff, 60, 0, "0"},
      {MessageKind::polyPressure, 60, 33, "33"},   {MessageKind::controlChange, 7, 99, "99"},
      {MessageKind::programChange, 5, 0, "5"},     {MessageKind::channelPressure, 44, 0, "44"},
      {MessageKind::pitchBend, 0, 64, "\u2014"},   {MessageKind::clock, 0, 0, "\u2014"},
      {MessageKind::sysex, 0, 0, "\u2014"},
  };
  for (const auto& c : cases) {
    LogEntry e = note(0);
    e.kind = c.kind;
    e.data1 = c.data1;
    e.data2 = c.data2;
    // Streaming the kind's number shows which case failed.
    EXPECT_EQ(csvValue(e), c.value) << static_cast<int>(c.kind);
  }
}

TEST(LogCSV, StatusTexts) {
  EXPECT_EQ(csvStatusText(RouteHit::Delivery::accepted()), "sent");
  EXPECT_EQ(csvStatusText(RouteHit::Delivery::awaitingBus()), "checking bus");
  EXPECT_EQ(csvStatusText(RouteHit::Delivery::seenOnBus()), "seen on bus");
  EXPECT_EQ(csvStatusText(RouteHit::Delivery::notSeenOnBus()), "not seen on bus");
  EXPECT_EQ(csvStatusText(RouteHit::Delivery::offline()), "offline, not sent");
  EXPECT_EQ(csvStatusText(RouteHit::Delivery::failed(-10831)), "failed -10831");
  EXPECT_EQ(csvStatusText(RouteHit::Delivery::heldBySysEx()), "waiting for sysex");
}

// The offline status text contains a comma, so the joined routed_to field must be quoted in the
// CSV line. Hits are joined with "; ", and each status appears in parentheses after the output
// name.
TEST(LogCSV, TwoHitsAreJoinedAndQuotedForTheCommaInOffline) {
  LogEntry e = note(0);
  e.routedTo = {RouteHit{"Out A", "All ch", RouteHit::Delivery::accepted()},
                RouteHit{"Out B", "All ch", RouteHit::Delivery::offline()}};
  EXPECT_EQ(csvRoutedTo(e), "Out A (sent); Out B (offline, not sent)");
  const auto csv = logCSV(logOf({e}), MiddleC::c4);
  EXPECT_NE(csv.find(",\"Out A (sent); Out B (offline, not sent)\",90 3C 64"), std::string::npos) << csv;
}

struct QuoteCase {
  std::string field;
  std::string written;
};

// A field is quoted when it holds a comma, quote, CR or LF, and inner quotes are doubled. An empty
// field is written as nothing, not as a pair of quotes.
TEST(LogCSV, QuotingRules) {
  const std::vector<QuoteCase> cases = {
      {"plain", "plain"},
      {"a, \"b\" c\"", "\"a, \"\"b\"\" c\"\"\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    appendCSVField(out, c.field);
    EXPECT_EQ(out, c.written) << c.field;
  }
}

TEST(LogCSV, SourceNameWithCommaAndQuotesIsQuoted) {
  const auto csv = logCSV(logOf({note(0, "My \"Big\", Synth")}), MiddleC::c4);
  EXPECT_NE(csv.find("01:15.500,\"My \"\"Big\"\", Synth\",1,"), std::string::npos) << csv;
}

// The data column carries a description and a byte count of 6, covering every byte from F0 to F7.
// The value column shows a dash.
TEST(LogCSV, SysExHasEmptyChannelAndDashValue) {
  LogEntry e = system(3, MessageKind::sysex, 0xF0);
  e.bytes = MIDIBytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
  const auto csv = logCSV(logOf({e}), MiddleC::c4);
  EXPECT_EQ(csv.substr(csv.find('\n') + 1),
            "01:15.500,Clock Box,,SysEx,Universal non-realtime \u00B7 6 B,\u2014,,F0 7E 7F 06 01 F7");
}

// Lines appear in append order, oldest first, with the header first and no line feed after the
// last line. A control change shows its controller name in the data column.
TEST(LogCSV, LinesOldestFirstJoinedByLineFeeds) {
  const auto csv = logCSV(logOf({note(0), cc(1, 7, 100), system(2, MessageKind::clock, 0xF8)}), MiddleC::c4);
  EXPECT_EQ(csv,
            "time,source,channel,type,data,value,routed_to,raw\n"
            "01:15.500,Keys,1,Note On,C4  60,100,,90 3C 64\n"
            "01:15.500,Knobs,1,Control,CC 7 Volume,100,,B0 07 64\n"
            "01:15.500,Clock Box,,Clock,Clock,\u2014,,F8");
}

// ---- Filter ----

MonitorLog mixedLog() {
  // Id 4 is note 61 on channel 2 and is the only entry with a routed_to hit. That lets the
  // "through" search match one entry by its destination (id 4) and another by its source name (id
  // 6).
  LogEntry routed = note(4, "Keys", 2, 61);
  routed.routedTo = {RouteHit{"Midi Through Port-0", "All ch", RouteHit::Delivery::accepted()}};
  return logOf({
      note(0),                                        // C4 on Keys
      cc(1, 7, 100),                                  // CC 7 Volume
      cc(2, 74, 3),                                   // CC 74 Brightness
      system(3, MessageKind::clock, 0xF8),            // Clock
      routed,                                         // C♯4 routed to Midi Through Port-0
      system(5, MessageKind::activeSensing, 0xFE),    // Active Sensing
      note(6, "Midi Through Port-1"),                 // from a loopback input
      cc(7, 1, 3, "Volume Pedal Box"),                // CC 1 from a source named Volume
  });
}

struct FilterCase {
  std::string name;
  std::string search;
  std::optional<MessageGroup> group;
  bool hideClock;
  std::vector<std::int64_t> ids;  // newest first
};

// Expected ids are newest first. Hiding clock drops ids 3 and 5, so active sensing goes along with
// clock. A search of blanks only matches everything, since searches are trimmed and lower-cased.
// "volume" in the control group hits both a controller name (id 1) and a source name (id 7).
TEST(LogFilter, Cases) {
  const std::vector<FilterCase> cases = {
      {"nothing", "", std::nullopt, false, {7, 6, 5, 4, 3, 2, 1, 0}},
      {"blanks only", " \t  ", std::nullopt, false, {7, 6, 5, 4, 3, 2, 1, 0}},
      {"hide clock", "", std::nullopt, true, {7, 6, 4, 2, 1, 0}},
      {"group control", "", MessageGroup::control, false, {7, 2, 1}},
      {"control and volume", "volume", MessageGroup::control, false, {7, 1}},
      {"through finds source and routed-to", "through", std::nullopt, false, {6, 4}},
      {"c4 finds middle C", "c4", std::nullopt, false, {6, 0}},
      {"sharp note", "C\u266F4", std::nullopt, false, {4}},
      {"kind name", "active", std::nullopt, false, {5}},
      {"trimmed and lower-cased", "  BRIGHT\t", std::nullopt, false, {2}},
      {"no match", "zzz", std::nullopt, false, {}},
      {"group system without clocks", "", MessageGroup::system, true, {}},
  };
  const MonitorLog log = mixedLog();
  for (const auto& c : cases) {
    LogFilter filter(c.search, c.group, c.hideClock, MiddleC::c4);
    EXPECT_EQ(idsOf(filterLog(log, filter)), c.ids) << c.name;
    LogFilter again(c.search, c.group, c.hideClock, MiddleC::c4);
    // filterLogIndexes is checked only for how many indexes it returns, using a new filter with
    // the same settings.
    EXPECT_EQ(filterLogIndexes(log, again).size(), c.ids.size()) << c.name;
  }
}

TEST(LogFilter, MiddleCSettingChangesWhatC4Finds) {
  const MonitorLog log = mixedLog();
  // Under C3 naming, note 60 reads "C3  60", so "c4" matches nothing. The second search keeps the
  // data column's two spaces and finds both notes.
  LogFilter filter("c4", std::nullopt, false, MiddleC::c3);
  EXPECT_TRUE(filterLog(log, filter).empty());
  LogFilter c3("c3  60", std::nullopt, false, MiddleC::c3);
  EXPECT_EQ(idsOf(filterLog(log, c3)), (std::vector<std::int64_t>{6, 0}));
}

TEST(LogFilter, NonASCIINamesAreLowerCasedByUnicodeRules) {
  const MonitorLog log = logOf({note(0, "ÉCLAIR Synth")});
  LogFilter filter("éclair", std::nullopt, false, MiddleC::c4);
  EXPECT_EQ(filterLog(log, filter).size(), 1u);
  // lowercased folds accented capitals as well as ASCII ones, so a lower-case search finds an
  // upper-case non-ASCII source name.
  EXPECT_EQ(lowercased("ÀÉ ABC"), "àé abc");
}

}  // namespace
}  // namespace korvane
