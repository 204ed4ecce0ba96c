// The Monitor screen's pure rules, without a window.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QLocale>

#include "monitor/FilterBarRules.h"
#include "monitor/InspectorRules.h"
#include "monitor/LogCellRules.h"
#include "monitor/MonitorViewRules.h"
#include "monitor/SidebarRules.h"
#include "monitor/SparklineGeometry.h"

using namespace korvane;
using namespace korvane::monitor;

namespace {

// Every entry built here has id 1, time 75.5 s (shown as 01:15.500) and source Keystation; only
// the kind, channel, data and bytes vary.
LogEntry entry(MessageKind kind, std::optional<int> channel, int data1, int data2, MIDIBytes bytes) {
  LogEntry e;
  e.id = 1;
  e.time = 75.5;
  e.sourceID = 7;
  e.sourceName = "Keystation";
  e.kind = kind;
  e.channel = channel;
  e.data1 = data1;
  e.data2 = data2;
  e.bytes = std::move(bytes);
  return e;
}

// Builds a sysex of the given size: F0 7E, then 0x11 filler, then F7. The size must be at least 3
// for the head and tail bytes not to overlap.
LogEntry sysex(std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0x11);
  bytes.front() = 0xF0;
  bytes[1] = 0x7E;
  bytes.back() = 0xF7;
  return entry(MessageKind::sysex, std::nullopt, 0, 0, MIDIBytes(std::move(bytes)));
}

const QString dash = QStringLiteral("\u2014");

}  // namespace

// When shown equals total, the text is "N message(s)", singular only at 1. When fewer are shown,
// it reads "shown of total messages", plural even for a total of 1. Numbers use the locale's digit
// grouping.
TEST(CountText, SingularPluralAndFilteredInEnglishLocale) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  struct Case {
    qsizetype shown, total;
    const char* text;
  };
  for (const Case& c : {Case{0, 0, "0 messages"}, Case{1, 1, "1 message"}, Case{0, 1, "0 of 1 messages"},
                        Case{3, 10000, "3 of 10,000 messages"}, Case{1234, 1234, "1,234 messages"},
                        Case{1, 2, "1 of 2 messages"}}) {
    EXPECT_EQ(countText(c.shown, c.total, english), QString::fromUtf8(c.text)) << c.text;
  }
}

// Arguments are shown, total, paused and search. Any shown row means no placeholder. An empty log
// means paused or waiting, ahead of any search. A non-empty log with nothing shown means no search
// results when the search holds any characters, even "  ", and no matches when it is empty.
TEST(Placeholder, ChosenInThePartsOrder) {
  EXPECT_EQ(choosePlaceholder(1, 1, true, QStringLiteral("x")), LogPlaceholder::none);
  EXPECT_EQ(choosePlaceholder(0, 0, true, QStringLiteral("x")), LogPlaceholder::paused);
  EXPECT_EQ(choosePlaceholder(0, 0, false, QStringLiteral("x")), LogPlaceholder::waiting);
  EXPECT_EQ(choosePlaceholder(0, 5, false, QStringLiteral("  ")), LogPlaceholder::noSearchResults);
  EXPECT_EQ(choosePlaceholder(0, 5, true, QString()), LogPlaceholder::noMatches);
}

TEST(Placeholder, WaitingQuotesTheVirtualDestination) {
  EXPECT_EQ(waitingDescription(QStringLiteral("Korvane In")),
            QStringLiteral("Play something on an enabled input. Other apps can send to \u201CKorvane In\u201D too."));
  EXPECT_EQ(noMatchesDescription(10000, QLocale(QLocale::English)),
            QStringLiteral("The current filters hide all 10,000 messages."));
}

// The pause text names its shortcut in the platform's native notation, derived the same way here.
// The clear and search texts contain Ctrl+K and Ctrl+F as literal text.
TEST(ToolbarTexts, NameShortcutsInQtNotation) {
  const QString pause = QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_P).toString(QKeySequence::NativeText);
  EXPECT_EQ(pauseHelpText(false), QStringLiteral("Pause logging (") + pause + QStringLiteral(")"));
  EXPECT_EQ(pauseHelpText(true), QStringLiteral("Resume logging (") + pause + QStringLiteral(")"));
  EXPECT_EQ(clearHelpText(), QStringLiteral("Clear the log (Ctrl+K)"));
  EXPECT_EQ(searchHelpText(), QStringLiteral("Filter the log (Ctrl+F). Press Esc to clear."));
}

// The fields read as offset, visible width, content width: content 400 in a 500 view does not
// overflow. Hidden-before needs an offset above 1, so 1 fails and 1.5 passes. Hidden-after needs
// offset + width below content − 1: 399 + 300 = 699 fails and 698 passes.
TEST(ChipScroll, FlagsUseOnePointThresholds) {
  EXPECT_FALSE((ChipScroll{0, 500, 400}).overflowing());
  EXPECT_FALSE((ChipScroll{1, 300, 700}).hiddenBefore());
  EXPECT_TRUE((ChipScroll{1.5, 300, 700}).hiddenBefore());
  EXPECT_FALSE((ChipScroll{399, 300, 700}).hiddenAfter());
  EXPECT_TRUE((ChipScroll{398, 300, 700}).hiddenAfter());
}

// A page moves 70% of the visible width, clamped to [0, content − width]. 0 + 210 = 210; 210 + 210
// = 420 clamps to 400; 100 − 210 clamps to 0; content narrower than the view gives 0.
TEST(ChipScroll, PagesBySeventyPercentClamped) {
  EXPECT_DOUBLE_EQ(pageTarget({0, 300, 700}, +1), 210);
  EXPECT_DOUBLE_EQ(pageTarget({210, 300, 700}, +1), 400);
  EXPECT_DOUBLE_EQ(pageTarget({100, 300, 700}, -1), 0);
  EXPECT_DOUBLE_EQ(pageTarget({0, 800, 700}, +1), 0);
}

// Paging lands where the row starts with a whole chip: the start of the chip the plain
// target falls in; never back where it was, never past the row's ends.
TEST(ChipScroll, PagingLandsOnTheStartOfAChip) {
  // Chips 60 wide, 8 apart, from 0: starts 0, 68, 136, ... 612; the row is 672 long.
  std::vector<ChipSpan> chips;
  for (int i = 0; i < 10; ++i) chips.push_back({68.0 * i, 60});
  struct Case {
    ChipScroll scroll;
    int direction;
    double target;
  };
  for (const Case& c : {
           Case{{0, 300, 672}, +1, 204},    // 210 falls in the chip at 204
           Case{{204, 300, 672}, +1, 372},  // 414 is past the end's 372: the end
           Case{{372, 300, 672}, -1, 136},  // 162 falls in the chip at 136
           Case{{136, 300, 672}, -1, 0},    // the row's start
           Case{{0, 50, 672}, +1, 68},      // a page narrower than a chip still moves on
       }) {
    SCOPED_TRACE(c.scroll.offset);
    EXPECT_DOUBLE_EQ(chipPageTarget(c.scroll, c.direction, chips), c.target);
  }
}

// Chip 0 is All with no group, and the seven groups follow it: Pitch Bend at 3, and Clock & System
// last at 7, mapped to MessageGroup::system.
TEST(FilterChips, AllThenTheSevenGroups) {
  const auto& chips = filterChips();
  EXPECT_EQ(chips[0].label, QStringLiteral("All"));
  EXPECT_FALSE(chips[0].group);
  EXPECT_EQ(chips[3].label, QStringLiteral("Pitch Bend"));
  EXPECT_EQ(chips[7].label, QStringLiteral("Clock & System"));
  EXPECT_EQ(chips[7].group, MessageGroup::system);
}

// Choosing the active group clears the filter, and choosing another group replaces it rather than
// adding to it.
TEST(FilterChips, ToggleIsSingleSelect) {
  auto filter = toggledFilter(std::nullopt, MessageGroup::notes);
  EXPECT_EQ(filter, MessageGroup::notes);
  EXPECT_EQ(toggledFilter(filter, MessageGroup::notes), std::nullopt);
  EXPECT_EQ(toggledFilter(filter, MessageGroup::control), MessageGroup::control);
}

// The peak is at least 1, even for an empty series. A bar is value/peak of the full height with a
// 2-point floor: 1/1·40 = 40, a value of 0 gives 2, and 10/40·40 = 10.
TEST(Sparkline, PeakAndBarHeights) {
  EXPECT_EQ(sparklinePeak({}), 1);
  const std::vector<int> zeroOne = {0, 1, 1, 0};
  EXPECT_EQ(sparklinePeak(zeroOne), 1);
  EXPECT_DOUBLE_EQ(sparklineBarHeight(1, 40, 1), 40);
  EXPECT_DOUBLE_EQ(sparklineBarHeight(0, 40, 1), 2);
  EXPECT_DOUBLE_EQ(sparklineBarHeight(10, 40, 40), 10);
}

// 28 bars 5 wide with 3-point gaps span 28·5 + 27·3 = 221 points. All-zero buckets draw 2-point
// bars on the 40-point baseline, with bar 1 starting at 5 + 3 = 8.
TEST(Sparkline, TwentyEightZeroBucketsDrawTwoPointBars) {
  const std::vector<int> zeros(28, 0);
  const auto bars = sparklineBars(zeros, QSizeF(28 * 5 + 27 * 3, 40));
  ASSERT_EQ(bars.size(), 28u);
  for (const auto& bar : bars) {
    EXPECT_DOUBLE_EQ(bar.height(), 2);
    EXPECT_DOUBLE_EQ(bar.bottom(), 40);
    EXPECT_DOUBLE_EQ(bar.width(), 5);
  }
  EXPECT_DOUBLE_EQ(bars[1].left(), 8);
}

// The value cell shows data2 for a note-on and data1 for the one-data-byte program change and
// channel pressure. Pitch bend and sysex show a dash.
TEST(LogCells, ValueRuleByKind) {
  EXPECT_EQ(valueCellText(entry(MessageKind::noteOn, 1, 60, 100, {0x90, 60, 100})), QStringLiteral("100"));
  EXPECT_EQ(valueCellText(entry(MessageKind::programChange, 1, 5, 0, {0xC0, 5})), QStringLiteral("5"));
  EXPECT_EQ(valueCellText(entry(MessageKind::channelPressure, 1, 77, 0, {0xD0, 77})), QStringLiteral("77"));
  EXPECT_EQ(valueCellText(entry(MessageKind::pitchBend, 1, 0, 64, {0xE0, 0, 64})), dash);
  EXPECT_EQ(valueCellText(sysex(6)), dash);
}

// The channel shows as stored (10 gives "10") or as a dash when absent. 75.5 s formats as
// 01:15.500. Raw text keeps the first eight bytes, an ellipsis and the final F7. The data column's
// ideal width is 190.
TEST(LogCells, ChannelTimeAndRaw) {
  EXPECT_EQ(channelCellText(entry(MessageKind::clock, std::nullopt, 0, 0, {0xF8})), dash);
  EXPECT_EQ(channelCellText(entry(MessageKind::noteOn, 10, 60, 1, {0x99, 60, 1})), QStringLiteral("10"));
  EXPECT_EQ(timeCellText(entry(MessageKind::clock, std::nullopt, 0, 0, {0xF8})), QStringLiteral("01:15.500"));
  EXPECT_EQ(rawCellText(sysex(12)), QStringLiteral("F0 7E 11 11 11 11 11 11 \u2026 F7"));
  EXPECT_EQ(columnTitle(LogColumn::routedTo), QStringLiteral("Routed to"));
  EXPECT_EQ(columnWidth(LogColumn::data).ideal, 190);
}

// However narrow the Raw column, its text keeps whole bytes and says that more follow.
TEST(LogCells, RawBytesAreCutAtAByteAndMarked) {
  const QFontMetrics font(QFont(QStringLiteral("Monospace"), 9));
  const QChar ellipsis(0x2026);
  for (const LogEntry& e : {entry(MessageKind::noteOn, 1, 60, 100, {0x90, 60, 100}), sysex(6), sysex(12)}) {
    const QString whole = rawCellText(e);
    SCOPED_TRACE(whole.toStdString());
    EXPECT_EQ(fittedRawText(whole, font, font.horizontalAdvance(whole)), whole);
    for (int width = 0; width < font.horizontalAdvance(whole); ++width) {
      const QString shown = fittedRawText(whole, font, width);
      EXPECT_LE(font.horizontalAdvance(shown), width) << width;
      if (shown.isEmpty()) continue;
      EXPECT_TRUE(shown.endsWith(ellipsis)) << width << " " << shown.toStdString();
      // Every piece before the mark is a byte of the whole text, in its place.
      const QStringList pieces = shown.split(QLatin1Char(' '));
      const QStringList bytes = whole.split(QLatin1Char(' '));
      // The loop stops before the last piece, which is the ellipsis and not a byte.
      for (qsizetype i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i], bytes[i]) << width;
    }
  }
  // A width exactly matching "F0 7E 11 …" must yield that string, so a text that fits exactly is
  // not cut one byte further.
  EXPECT_EQ(fittedRawText(rawCellText(sysex(6)), font, font.horizontalAdvance(QStringLiteral("F0 7E 11 …"))),
            QStringLiteral("F0 7E 11 …"));
}

// The columns share the viewport: ideal widths while they fit, the last one taking what is
// left; narrower, each gives way in proportion to what it can, never below its minimum.
TEST(LogCells, ColumnsShareTheViewport) {
  const std::vector<int> wanted{100, 200, 100};
  const std::vector<int> minimums{80, 100, 100};
  struct Case {
    int room;
    std::vector<int> widths;
  };
  for (const Case& c : {
           Case{450, {100, 200, 150}},  // room to spare: the last column
           Case{400, {100, 200, 100}},
           Case{340, {90, 150, 100}},   // 60 short: 10 and 50, as 20 and 100 can give
           Case{280, {80, 100, 100}},   // all at their minimums
           Case{200, {80, 100, 100}},   // and no narrower: the table scrolls
       }) {
    SCOPED_TRACE(c.room);
    EXPECT_EQ(fittedColumnWidths(c.room, wanted, minimums), c.widths);
  }
}

// The tooltip has one line per hit, as "name: status · detail". A failure shows its error code, a
// pending bus check ends in an ellipsis, and an entry with no hits gets an empty tooltip.
TEST(LogCells, RoutedToTooltipOneLinePerHit) {
  auto e = entry(MessageKind::noteOn, 1, 60, 100, {0x90, 60, 100});
  e.routedTo = {RouteHit{"Out A", "All channels", RouteHit::Delivery::accepted()},
                RouteHit{"Out B", "Ch 1 \u2192 2", RouteHit::Delivery::offline()}};
  EXPECT_EQ(routedToTooltip(e), QStringLiteral("Out A: Sent \u00B7 All channels\nOut B: Not sent: offline \u00B7 Ch 1 \u2192 2"));
  EXPECT_EQ(deliveryStatusText(RouteHit::Delivery::failed(-10831)), QStringLiteral("Failed (error -10831)"));
  EXPECT_EQ(deliveryStatusText(RouteHit::Delivery::awaitingBus()), QStringLiteral("Checking the bus\u2026"));
  EXPECT_EQ(routedToTooltip(entry(MessageKind::clock, std::nullopt, 0, 0, {0xF8})), QString());
}

// At every width the routed-to cell keeps its names inside the cell, never cuts a letter
// without "…", and marks hits it had no room for.
TEST(LogCells, RoutedToNamesEndInAnEllipsisInsteadOfClipping) {
  const QFontMetrics font(QFont(QStringLiteral("Sans Serif"), 10));
  const std::vector<QString> names = {QStringLiteral("Midi Through Port-0"), QStringLiteral("Synth")};
  const RoutedToMetrics m;
  const QChar ellipsis(0x2026);
  // whole is the width of both icons with their gaps, both names and the gap between items. Every
  // width below it must keep each item inside the cell, with the last name either empty or ending
  // in an ellipsis.
  const int whole = 2 * (m.iconSize + m.iconGap) + font.horizontalAdvance(names[0]) + m.itemGap +
                    font.horizontalAdvance(names[1]);
  const auto wide = routedToLayout(names, font, whole);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0].name, names[0]);
  EXPECT_EQ(wide[1].name, names[1]);

  for (int width = 0; width < whole; ++width) {
    const auto items = routedToLayout(names, font, width);
    for (const RoutedToItem& item : items) {
      EXPECT_LE(item.x + m.iconSize + m.iconGap + font.horizontalAdvance(item.name), width) << width;
    }
    if (items.empty()) continue;
    // Something is always left out below the whole width, and the last name shown says so.
    const QString& last = items.back().name;
    EXPECT_TRUE(last.isEmpty() || last.endsWith(ellipsis)) << width << " " << last.toStdString();
  }
  // Room for the first name and the second icon only: the first name is whole and marked.
  const int firstOnly = m.iconSize + m.iconGap + font.horizontalAdvance(names[0] + ellipsis) + m.itemGap + m.iconSize;
  const auto marked = routedToLayout(names, font, firstOnly);
  ASSERT_EQ(marked.size(), 2u);
  EXPECT_EQ(marked[0].name, names[0]);
  EXPECT_TRUE(marked[1].name.isEmpty() || marked[1].name.endsWith(ellipsis));
}

// For a clock, the channel cell is a dash, and the status byte shows as 0xF8. The third field is
// false for Source and true for Time and Status. An entry with no bytes gives status 0x00.
TEST(Inspector, InfoCellsOfAClockEntry) {
  const auto cells = infoCells(entry(MessageKind::clock, std::nullopt, 0, 0, {0xF8}));
  EXPECT_EQ(cells[0], (InfoCell{QStringLiteral("Source"), QStringLiteral("Keystation"), false}));
  EXPECT_EQ(cells[1].value, dash);
  EXPECT_EQ(cells[2], (InfoCell{QStringLiteral("Time"), QStringLiteral("01:15.500"), true}));
  EXPECT_EQ(cells[3], (InfoCell{QStringLiteral("Status"), QStringLiteral("0xF8"), true}));
  EXPECT_EQ(statusByteText(entry(MessageKind::other, std::nullopt, 0, 0, {})), QStringLiteral("0x00"));
}

// 512 bytes as "XX" pieces joined by spaces make 512·3 − 1 = 1535 characters, and " …" brings it
// to 1537. Exactly 512 bytes shows no ellipsis.
TEST(Inspector, RawBoxShowsAtMost512Bytes) {
  const QString text = rawBoxText(sysex(600));
  EXPECT_TRUE(text.endsWith(QStringLiteral("11 \u2026")));
  EXPECT_EQ(text.size(), 512 * 3 - 1 + 2);
  EXPECT_FALSE(rawBoxText(sysex(512)).contains(QChar(0x2026)));
}

// Tones by delivery: failed is red, seen on bus green, not seen orange, and awaiting the bus
// secondary. The subtitle joins the status and the channel text with a middle dot.
TEST(Inspector, RouteHitTonesAndTexts) {
  EXPECT_EQ(routeHitTone(RouteHit::Delivery::failed(-1)), StatusColor::red);
  EXPECT_EQ(routeHitTone(RouteHit::Delivery::seenOnBus()), StatusColor::green);
  EXPECT_EQ(routeHitTone(RouteHit::Delivery::notSeenOnBus()), StatusColor::orange);
  EXPECT_EQ(routeHitTone(RouteHit::Delivery::awaitingBus()), StatusColor::secondary);
  EXPECT_EQ(routeHitSubtitle(RouteHit{"Midi Through Port-0", "Ch 1", RouteHit::Delivery::seenOnBus()}),
            QStringLiteral("Seen on bus \u00B7 Ch 1"));
  EXPECT_EQ(notRoutedHelpText(entry(MessageKind::clock, std::nullopt, 0, 0, {0xF8})),
            QStringLiteral("No enabled route from Keystation passes this message type and channel."));
  EXPECT_EQ(channelCellAccessibleName(1, true), QStringLiteral("Channel 1, active"));
  EXPECT_EQ(channelCellAccessibleName(2, false), QStringLiteral("Channel 2, idle"));
  EXPECT_EQ(rateText(128), QStringLiteral("128 msg/s"));
}

// Loopback and app ports read "Virtual" with a qualifier, while other ports read "MIDI". Virtual
// and loopback ports share one symbol.
TEST(Sidebar, KindTextsAndSymbols) {
  EXPECT_EQ(portKindText(PortKind::iac), QStringLiteral("Virtual \u00B7 Loopback"));
  EXPECT_EQ(portKindText(PortKind::app), QStringLiteral("Virtual \u00B7 this app"));
  EXPECT_EQ(portKindText(PortKind::other), QStringLiteral("MIDI"));
  EXPECT_EQ(portKindSymbol(PortKind::bluetooth), QStringLiteral("dot.radiowaves.left.and.right"));
  EXPECT_EQ(portKindSymbol(PortKind::virtualPort), portKindSymbol(PortKind::iac));
}

// The set holds the ids of inputs switched off. Turning monitoring off for 7 adds it, turning it
// on for 5 removes it, and −3 stays untouched both times.
TEST(Sidebar, SwitchingAnInputTouchesOnlyItsID) {
  QSet<std::int32_t> off = {5, -3};
  EXPECT_FALSE(isInputMonitored(off, 5));
  off = withInputMonitored(off, 7, false);
  EXPECT_EQ(off, (QSet<std::int32_t>{5, -3, 7}));
  off = withInputMonitored(off, 5, true);
  EXPECT_EQ(off, (QSet<std::int32_t>{-3, 7}));
}
