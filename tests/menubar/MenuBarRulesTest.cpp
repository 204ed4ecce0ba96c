// The tray window's, the mini monitor's, the card's and the settings form's rules,
// without a window.
#include <gtest/gtest.h>

#include <random>

#include "engine/LogEntry.h"
#include "menubar/LatestMessageCardRules.h"
#include "menubar/MenuBarRules.h"
#include "menubar/MiniMonitorRules.h"
#include "menubar/SettingsRules.h"
#include "model/MonitorLog.h"

namespace korvane::menubar {
namespace {

// Builds a log entry with a fixed time, source and channel; the defaults describe a note-on of
// note 60 at velocity 100. The bytes do not follow `kind`, so tests of other kinds pass their own.
// The time 75.5 seconds is 1 minute 15.5 seconds, which the card shows as "01:15.500".
LogEntry entry(std::int64_t id, MessageKind kind, std::optional<int> channel = 1, int data1 = 60, int data2 = 100,
               MIDIBytes bytes = {0x90, 60, 100}) {
  LogEntry made;
  made.id = id;
  made.time = 75.5;
  made.sourceID = 7;
  made.sourceName = SharedText("Keystation 49");
  made.kind = kind;
  made.channel = channel;
  made.data1 = data1;
  made.data2 = data2;
  made.bytes = std::move(bytes);
  return made;
}

// Reduces entries to their ids in order, so a failed comparison prints only which entries and in
// what order.
std::vector<std::int64_t> ids(const std::vector<LogEntry>& entries) {
  std::vector<std::int64_t> result;
  for (const auto& e : entries) result.push_back(e.id);
  return result;
}

// Note 60 reads "C4" under the C4 setting and "C3" under C3. The bytes 0x90, 60 and 100 print as
// uppercase hex "90 3C 64", and the source carries " · ch 1" because the entry has a channel.
TEST(LatestCard, NoteOnShowsItsNameInLargeTypeAndTheVelocityBeside) {
  const auto texts = latestCardTexts(entry(1, MessageKind::noteOn), MiddleC::c4);
  EXPECT_EQ(texts.kind, MessageKind::noteOn);
  EXPECT_EQ(texts.value, "C4");
  EXPECT_EQ(texts.beside, "velocity 100");
  EXPECT_EQ(texts.time, "01:15.500");
  EXPECT_EQ(texts.source, "Keystation 49 · ch 1");
  EXPECT_EQ(texts.bytes, "90 3C 64");
  EXPECT_EQ(latestCardTexts(entry(1, MessageKind::noteOn), MiddleC::c3).value, "C3");
}

// A start message has no channel, so the source text has no " · ch" part. Without a meter,
// `beside` holds the title rather than a "velocity" text.
TEST(LatestCard, AnEntryWithoutChannelOrMeterShowsTheSourceAloneAndTheTitle) {
  const auto texts = latestCardTexts(entry(1, MessageKind::start, std::nullopt, 0, 0, {0xFA}), MiddleC::c4);
  EXPECT_EQ(texts.source, "Keystation 49");
  EXPECT_FALSE(texts.beside.isEmpty());
  EXPECT_FALSE(texts.beside.startsWith("velocity"));
}

// Forty bytes from F0 to F7 show the first six, an ellipsis, and then the closing byte.
TEST(LatestCard, ALongSysExIsShortenedAfterSixBytes) {
  std::vector<std::uint8_t> bytes(40, 0x11);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  const auto texts =
      latestCardTexts(entry(1, MessageKind::sysex, std::nullopt, 0, 0, MIDIBytes(std::span<const std::uint8_t>(bytes))),
                      MiddleC::c4);
  EXPECT_EQ(texts.bytes, "F0 11 11 11 11 11 … F7");
}

TEST(LatestCard, MeterTextIsTheLabelInLowerCaseAndTheValue) {
  EXPECT_EQ(meterText("Velocity", 100), "velocity 100");
  EXPECT_EQ(meterText("Value", 0), "value 0");
}

// Ids 0 to 6 are note-ons and ids 7 to 9 are clock or active sensing. Skipping the last three and
// keeping six newest-first gives 6 down to 1, so id 0 falls out.
TEST(Recent, SkipsClockAndActiveSensingAndKeepsTheSixNewestNewestFirst) {
  MonitorLog log(100);
  std::vector<LogEntry> entries;
  for (int i = 0; i < 7; ++i) entries.push_back(entry(i, MessageKind::noteOn));
  entries.push_back(entry(7, MessageKind::clock, std::nullopt));
  entries.push_back(entry(8, MessageKind::activeSensing, std::nullopt));
  entries.push_back(entry(9, MessageKind::clock, std::nullopt));
  log.append(entries);
  EXPECT_EQ(ids(recentEntries(log)), (std::vector<std::int64_t>{6, 5, 4, 3, 2, 1}));
}

TEST(Recent, EmptyOrOnlyClockGivesNothing) {
  MonitorLog log(100);
  EXPECT_TRUE(recentEntries(log).empty());
  // Both entries are filtered kinds, so a log that is not empty can still give an empty list, from
  // the free function and from a fresh RecentEntries alike.
  log.append(std::vector<LogEntry>{entry(0, MessageKind::clock, std::nullopt), entry(1, MessageKind::activeSensing)});
  EXPECT_TRUE(recentEntries(log).empty());
  RecentEntries recent;
  recent.refresh(log);
  EXPECT_TRUE(recent.entries().empty());
}

// The tick-by-tick list always equals a fresh walk of the log, through appends that
// overflow the log, bursts of clock, trims and clears.
TEST(Recent, KeptListMatchesAFreshWalkThroughEvictionsTrimsAndClears) {
  // The fixed seed makes every run draw the same 400 steps, so a failing step number can be
  // reproduced.
  std::mt19937 random(42);
  // A capacity of 40 against batches of up to 29 entries makes appends evict the oldest entries
  // often.
  MonitorLog log(40);
  RecentEntries recent;
  // Ids keep rising across clears, as a live log's would, so the kept list can never meet a
  // repeated id.
  std::int64_t nextID = 0;
  for (int step = 0; step < 400; ++step) {
    // One action in 20 clears, one in 20 sets a capacity from 5 to 44 and trims to it, and the
    // other 18 append a batch.
    const int action = static_cast<int>(random() % 20);
    if (action == 0) {
      log.clear();
    } else if (action == 1) {
      log.setCapacity(static_cast<std::int64_t>(5 + random() % 40));
      log.trimToCapacity();
    } else {
      std::vector<LogEntry> batch;
      const int count = static_cast<int>(random() % 30);
      // A quarter of batches are pure clock bursts; in the rest each entry is clock with a chance
      // of one in three. This tests whether a burst of only skipped kinds leaves the kept list
      // unchanged.
      const bool clockBurst = random() % 4 == 0;
      for (int i = 0; i < count; ++i) {
        const bool clock = clockBurst || random() % 3 == 0;
        batch.push_back(entry(nextID++, clock ? MessageKind::clock : MessageKind::controlChange));
      }
      log.append(std::move(batch));
    }
    recent.refresh(log);
    // ASSERT stops at the first step where the incremental list and a full walk differ, and the
    // step number locates it.
    ASSERT_EQ(ids(recent.entries()), ids(recentEntries(log))) << "step " << step;
  }
}

TEST(Recent, ALogReplacedByOneWithOlderIDsIsWalkedAfresh) {
  MonitorLog first(10);
  first.append(std::vector<LogEntry>{entry(50, MessageKind::noteOn), entry(51, MessageKind::noteOn)});
  RecentEntries recent;
  recent.refresh(first);
  MonitorLog second(10);
  second.append(std::vector<LogEntry>{entry(3, MessageKind::noteOff)});
  // The second log holds only id 3, lower than the 50 and 51 already seen. The test expects
  // `refresh` to report a change and to take the new log's entries whole, not to wait for ids
  // above 51.
  EXPECT_TRUE(recent.refresh(second));
  EXPECT_EQ(ids(recent.entries()), (std::vector<std::int64_t>{3}));
}

TEST(Recent, ValueColumnByKind) {
  struct Case {
    MessageKind kind;
    int data1;
    int data2;
    QString expected;
  };
  // Note, poly pressure and control change show data2; program change and channel pressure show
  // data1. Pitch bend, sysex and song position show a dash whatever their data.
  const Case cases[] = {
      {MessageKind::noteOn, 60, 100, "100"},       {MessageKind::noteOff, 60, 0, "0"},
      {MessageKind::polyPressure, 60, 33, "33"},   {MessageKind::controlChange, 7, 90, "90"},
      {MessageKind::programChange, 5, 0, "5"},     {MessageKind::channelPressure, 44, 0, "44"},
      {MessageKind::pitchBend, 0, 64, "—"},        {MessageKind::sysex, 0, 0, "—"},
      {MessageKind::songPosition, 1, 2, "—"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recentValueText(entry(1, c.kind, 1, c.data1, c.data2)), c.expected) << kindText(c.kind).toStdString();
}

TEST(MiniMonitorTexts, StatusRateAndLatestKind) {
  EXPECT_EQ(statusText(true), "Paused");
  EXPECT_EQ(statusText(false), "Listening");
  EXPECT_EQ(rateText(0), "0 msg/s");
  // A rate of 20000 prints without a thousands separator.
  EXPECT_EQ(rateText(20000), "20000 msg/s");  // "%lld": no grouping
  // The latest entries are keyed by source id: id 7 is present and names its kind, while id 8 is
  // absent and gives a dash.
  std::map<std::int32_t, LogEntry> latest{{7, entry(1, MessageKind::controlChange)}};
  EXPECT_EQ(latestKindText(latest, 7), "Control");
  EXPECT_EQ(latestKindText(latest, 8), "—");
}

// For an area from y 30 that is 1600 wide, a 300-wide window sits 16 below the top, at y 46. Its
// right edge is 16 inside, so x is 1600 - 16 - 300 = 1284.
TEST(MiniMonitorPlacement, TopTrailingCornerOfTheAvailableArea) {
  const QRect available(0, 30, 1600, 970);
  const QPoint position = miniMonitorPosition(available, QSize(300, 400));
  EXPECT_EQ(position.y(), 30 + 16);
  EXPECT_EQ(position.x() + 300 + 16, 1600);
  // Narrower than the window: the left edge stays on screen.
  EXPECT_EQ(miniMonitorPosition(QRect(100, 0, 200, 600), QSize(300, 400)).x(), 100);
}

// The button offers the scheme not in use: dark mode offers light, and light mode offers dark.
TEST(MenuBar, AppearanceButtonOffersTheOtherScheme) {
  EXPECT_EQ(appearanceButton(true).symbol, "sun.max");
  EXPECT_EQ(appearanceButton(true).helpText, "Switch to light mode");
  EXPECT_EQ(appearanceButton(true).accessibleName, "Light mode");
  EXPECT_EQ(appearanceButton(false).symbol, "moon");
  EXPECT_EQ(appearanceButton(false).helpText, "Switch to dark mode");
  EXPECT_EQ(appearanceButton(false).accessibleName, "Dark mode");
}

TEST(MenuBar, PlayButtonNamesNote60UnderTheSettingAndNeedsAListedDestination) {
  EXPECT_EQ(playButtonTitle(MiddleC::c4), "Play C4");
  EXPECT_EQ(playButtonTitle(MiddleC::c3), "Play C3");
  std::vector<EndpointInfo> outputs(1);
  // Only a destination whose unique id is among the listed outputs can play the test note. An
  // unset destination or an empty list refuses.
  outputs[0].uniqueID = 2001;
  EXPECT_TRUE(canPlayTestNote(2001, outputs));
  EXPECT_FALSE(canPlayTestNote(2002, outputs));
  EXPECT_FALSE(canPlayTestNote(std::nullopt, outputs));
  EXPECT_FALSE(canPlayTestNote(2001, {}));
}

// Only unsaved changes together with a different target ask first. Picking the current preset
// switches at once even with changes.
TEST(MenuBar, PresetPickAsksOnlyForAnotherPresetWithUnsavedChanges) {
  const QUuid current = QUuid::createUuid();
  const QUuid other = QUuid::createUuid();
  EXPECT_EQ(presetPick(true, other, current), PresetPick::confirmFirst);
  EXPECT_EQ(presetPick(true, current, current), PresetPick::switchNow);
  EXPECT_EQ(presetPick(false, other, current), PresetPick::switchNow);
  EXPECT_EQ(presetPick(false, current, current), PresetPick::switchNow);
}

TEST(MenuBar, BannerNamesTheCurrentPresetOrUntitledAndTheTarget) {
  std::vector<RoutePreset> presets(2);
  presets[0] = {QUuid::createUuid(), "Live", {}};
  presets[1] = {QUuid::createUuid(), "Studio", {}};
  const auto texts = bannerTexts(presets, presets[0].id, presets[1].id);
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->target, presets[1].id);
  EXPECT_EQ(texts->message, "“Live” has unsaved routing changes.");
  EXPECT_EQ(texts->switching, "Switching to “Studio”");
  // A current id that matches no preset is named "Untitled". A missing or unknown target gives no
  // banner at all.
  EXPECT_EQ(bannerTexts(presets, QUuid::createUuid(), presets[1].id)->message, "“Untitled” has unsaved routing changes.");
  EXPECT_FALSE(bannerTexts(presets, presets[0].id, std::nullopt));
  EXPECT_FALSE(bannerTexts(presets, presets[0].id, QUuid::createUuid()));  // the target is gone
}

TEST(MenuBar, WindowOpensBelowOrAboveTheIconOrAtThePointerAndStaysOnScreen) {
  const QRect screen(0, 0, 1600, 1000);
  const QSize size(340, 500);
  struct Case {
    const char* what;
    QRect icon;
    QPoint pointer;
    QPoint expected;
  };
  // The icon at x 1000, 24 wide, has centre 1011, so a 340-wide window starts 170 left of it.
  // Below a top icon y is 24 + 4 = 28; above a bottom icon it is 976 - 4 - 500. At the right edge
  // x clamps to 1600 - 340, and a pointer at x 10 clamps to 0.
  const Case cases[] = {
      {"top bar", QRect(1000, 0, 24, 24), {}, QPoint(1011 - 170, 24 + 4)},
      {"bottom panel", QRect(1000, 976, 24, 24), {}, QPoint(1011 - 170, 976 - 4 - 500)},
      {"icon at the right edge", QRect(1576, 0, 24, 24), {}, QPoint(1600 - 340, 28)},
      {"no icon place: under the pointer", QRect(), QPoint(400, 300), QPoint(400 - 170, 304)},
      {"pointer near the bottom: above it", QRect(), QPoint(10, 990), QPoint(0, 990 - 4 - 500)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(menuBarWindowPosition(c.icon, c.pointer, size, screen), c.expected) << c.what;
}

// A window taller than the room beside its icon is given that room, not the screen's: it
// never covers the panel holding the icon, whether the panel reserves its room or not.
TEST(MenuBar, TheWindowsRoomLeavesTheTrayIconsPanelFree) {
  const QRect screen(0, 0, 800, 500);
  const QSize tall(340, 900);
  struct Case {
    const char* what;
    QRect icon;
    QPoint pointer;
    QRect available;
    QRect room;
  };
  // Below a top icon the room starts 4 under it, at 28, unless the reserved area starts lower: at
  // 40 it takes 40. Above a bottom icon at 476 the room ends at 472. With no icon, a pointer at y
  // 10 starts the room at 14 and a pointer at 490 ends it at 486.
  const Case cases[] = {
      {"top panel that reserves no room", QRect(700, 0, 24, 24), {}, screen, QRect(0, 28, 800, 472)},
      {"top panel that reserves its room", QRect(700, 0, 24, 24), {}, screen.adjusted(0, 24, 0, 0),
       QRect(0, 28, 800, 472)},
      {"taller top panel that reserves its room", QRect(700, 4, 24, 24), {}, screen.adjusted(0, 40, 0, 0),
       QRect(0, 40, 800, 460)},
      {"bottom panel that reserves no room", QRect(700, 476, 24, 24), {}, screen, QRect(0, 0, 800, 472)},
      {"no icon place: below the pointer on a top panel", QRect(), QPoint(700, 10), screen, QRect(0, 14, 800, 486)},
      {"no icon place: above the pointer on a bottom panel", QRect(), QPoint(700, 490), screen,
       QRect(0, 0, 800, 486)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menuBarWindowRoom(c.icon, c.pointer, c.available), c.room) << c.what;
    // Cut to the room's height, as the window does, it fits the room whole.
    const QSize fitted(tall.width(), c.room.height());
    // A window cut to the room's height must lie wholly inside the room.
    EXPECT_TRUE(c.room.contains(QRect(menuBarWindowPosition(c.icon, c.pointer, fitted, c.available), fitted))) << c.what;
    // A window taller than the room starts at the room's top edge rather than at the screen's top.
    EXPECT_EQ(menuBarWindowPosition(c.icon, c.pointer, tall, c.available).y(), c.room.top()) << c.what;
  }
}

TEST(Settings, ChoicesInTheirOrder) {
  const auto appearances = appearanceChoices();
  EXPECT_EQ(appearances[0].title, "Match System");
  EXPECT_EQ(appearances[1].raw, "dark");
  EXPECT_EQ(appearances[2].title, "Light");
  // Lookup is case-sensitive: "Dark" matches no raw value and falls back to index 0. A capacity
  // not among the choices gives -1, not a nearest choice.
  EXPECT_EQ(appearanceIndex("light"), 2);
  EXPECT_EQ(appearanceIndex("Dark"), 0);  // unknown (wrong case) shows Match System
  EXPECT_EQ(middleCChoices()[0].title, "C3");
  EXPECT_EQ(capacityChoices()[2].title, "50,000 messages");
  EXPECT_EQ(capacityIndex(1000), 0);
  EXPECT_EQ(capacityIndex(50000), 2);
  EXPECT_EQ(capacityIndex(2000), -1);
}

// The arguments are the output field, the input field, then the stored output and input.
// Comparison is exact and untrimmed, so a leading space or a name of blanks enables Rename.
TEST(Settings, RenameIsEnabledByAnyExactDifference) {
  EXPECT_FALSE(renameEnabled("Korvane Out", "Korvane In", "Korvane Out", "Korvane In"));
  EXPECT_TRUE(renameEnabled("Korvane Out 2", "Korvane In", "Korvane Out", "Korvane In"));
  EXPECT_TRUE(renameEnabled("Korvane Out", " Korvane In", "Korvane Out", "Korvane In"));
  EXPECT_TRUE(renameEnabled("   ", "Korvane In", "Korvane Out", "Korvane In"));
}

}  // namespace
}  // namespace korvane::menubar
