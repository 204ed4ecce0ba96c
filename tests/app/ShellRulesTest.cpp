// The shell's pure rules: appearance, placement, window identifiers, toolbar
// centring, status-bar texts and preset shortcuts.
#include "app/AppCommands.h"
#include "app/Appearance.h"
#include "app/ModePicker.h"
#include "app/ModePickerCentering.h"
#include "app/StatusItems.h"
#include "app/WindowFunctions.h"
#include "components/Theme.h"
#include "model/Preferences.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Kind = StatusItem::Kind;

// Each test gets a fresh preferences file in its own temporary folder; dir is declared first, so
// it exists before preferences is built from its path.
struct PreferencesFixture : ::testing::Test {
  QTemporaryDir dir;
  Preferences preferences{dir.filePath("prefs.ini")};
};

// Only the exact lower-case words are recognised: "Dark" and the empty string give nullopt, and
// each appearance survives a round trip through rawValue.
TEST(Appearance, RawValuesAreExactAndCaseSensitive) {
  EXPECT_EQ(appearanceFromRaw(u"system"), Appearance::system);
  EXPECT_EQ(appearanceFromRaw(u"dark"), Appearance::dark);
  EXPECT_EQ(appearanceFromRaw(u"light"), Appearance::light);
  EXPECT_EQ(appearanceFromRaw(u"Dark"), std::nullopt);
  EXPECT_EQ(appearanceFromRaw(u""), std::nullopt);
  for (Appearance appearance : {Appearance::system, Appearance::dark, Appearance::light})
    EXPECT_EQ(appearanceFromRaw(rawValue(appearance)), appearance);
}

// An unset value and an unrecognised one both read as system; only "dark" exactly reads as dark.
TEST_F(PreferencesFixture, StoredAppearanceFallsBackToSystem) {
  EXPECT_EQ(storedAppearance(preferences), Appearance::system);
  preferences.setValue(Preferences::appearanceKey, "Dark");
  EXPECT_EQ(storedAppearance(preferences), Appearance::system);
  preferences.setValue(Preferences::appearanceKey, "dark");
  EXPECT_EQ(storedAppearance(preferences), Appearance::dark);
}

// With the desktop dark under system, a toggle stores the opposite of what is on screen, "light",
// rather than leaving "system"; the next toggle stores "dark". The closing apply(light) resets the
// application-wide palette, which tests in the same process share.
TEST_F(PreferencesFixture, ToggleFromASystemDarkDesktopStoresLightThenDark) {
  DesktopColorScheme desktop(false);
  desktop.setPrefersDark(true);
  AppearanceController controller(preferences, desktop);
  controller.apply(Appearance::system);
  EXPECT_TRUE(controller.isDarkAppearance());
  EXPECT_TRUE(theme::isDark(QApplication::palette()));
  controller.toggle();
  EXPECT_EQ(preferences.value(Preferences::appearanceKey).toString(), "light");
  EXPECT_FALSE(controller.isDarkAppearance());
  EXPECT_FALSE(theme::isDark(QApplication::palette()));
  controller.toggle();
  EXPECT_EQ(preferences.value(Preferences::appearanceKey).toString(), "dark");
  EXPECT_TRUE(theme::isDark(QApplication::palette()));
  controller.apply(Appearance::light);
}

// Under system, a change on the desktop reaches the palette without another apply. Of the portal
// values tried, only 1 counts as dark.
TEST_F(PreferencesFixture, SystemAppearanceFollowsTheDesktop) {
  DesktopColorScheme desktop(false);
  AppearanceController controller(preferences, desktop);
  controller.apply(Appearance::system);
  EXPECT_FALSE(controller.isDarkAppearance());  // light where no portal answers
  desktop.setPrefersDark(true);
  EXPECT_TRUE(theme::isDark(QApplication::palette()));
  desktop.setPrefersDark(false);
  EXPECT_FALSE(theme::isDark(QApplication::palette()));
  EXPECT_TRUE(DesktopColorScheme::prefersDarkFromPortalValue(1));
  EXPECT_FALSE(DesktopColorScheme::prefersDarkFromPortalValue(2));
  EXPECT_FALSE(DesktopColorScheme::prefersDarkFromPortalValue(0));
}

// Consistent with each side being the available side minus 40, capped at 1480×920: 1440×875 gives
// 1400×835, while 1600×1000 and 3840×2160 both hit the cap.
TEST(WindowFunctions, MainWindowPlacement) {
  EXPECT_EQ(mainWindowPlacement(QRect(0, 0, 1600, 1000)), QSize(1480, 920));
  EXPECT_EQ(mainWindowPlacement(QRect(0, 25, 1440, 875)), QSize(1400, 835));
  EXPECT_EQ(mainWindowPlacement(QRect(0, 0, 3840, 2160)), QSize(1480, 920));
}

// Both checks are case-sensitive: "main" and names starting "main-" count as the main window, and
// names containing "Settings" count as the settings window.
TEST(WindowFunctions, WindowIdentifiers) {
  EXPECT_TRUE(isMainWindowIdentifier("main"));
  EXPECT_TRUE(isMainWindowIdentifier("main-AppWindow-1"));
  EXPECT_FALSE(isMainWindowIdentifier("mini-monitor"));
  EXPECT_FALSE(isMainWindowIdentifier("Main"));
  EXPECT_FALSE(isMainWindowIdentifier(""));
  EXPECT_TRUE(isSettingsWindowIdentifier("korvane-Settings-window"));
  EXPECT_TRUE(isSettingsWindowIdentifier("Settings"));
  EXPECT_FALSE(isSettingsWindowIdentifier("settings"));
}

// The callback runs once when the host's window is first shown and again when the host moves into
// another window, even one that has not been shown.
TEST(WindowFunctions, ConfiguratorRunsEachTimeTheViewJoinsAWindow) {
  QWidget first, second;
  auto* host = new QWidget(&first);
  int calls = 0;
  QWidget* last = nullptr;
  new WindowConfigurator(host, [&](QWidget* window) {
    ++calls;
    last = window;
  });
  first.show();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last, &first);
  host->setParent(&second);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(last, &second);
}

// Hysteresis: compact starts below 720 and ends only at 790 or more; between them the state holds,
// so 750 is compact after 700 and regular after 790.
TEST(ModePickerCentering, CompactHysteresis) {
  ModePickerCentering centering;
  centering.updateCompact(700);
  EXPECT_TRUE(centering.isCompact());
  centering.updateCompact(750);
  EXPECT_TRUE(centering.isCompact());
  centering.updateCompact(780);
  EXPECT_TRUE(centering.isCompact());
  centering.updateCompact(790);
  EXPECT_FALSE(centering.isCompact());
  centering.updateCompact(750);
  EXPECT_FALSE(centering.isCompact());
  centering.updateCompact(720);
  EXPECT_FALSE(centering.isCompact());
  centering.updateCompact(719);
  EXPECT_TRUE(centering.isCompact());
}

// With width 1000 and midX = 500 - offset, the target is the offset rounded half away from zero
// and clamped to ±100, so 137.6 gives 100, 42.5 gives 43 and -0.5 gives -1; compact always gives
// 0.
TEST(ModePickerCentering, TargetRoundsHalfAwayFromZeroAndClamps) {
  // target = width / 2 - midX; the offsets are given through midX.
  struct Case {
    double offset;
    bool compact;
    double target;
  };
  for (const Case& c : {Case{137.6, false, 100}, Case{-137.6, false, -100}, Case{-0.5, false, -1}, Case{0.5, false, 1},
                        Case{0.4, false, 0}, Case{42.5, false, 43}, Case{137.6, true, 0}, Case{-3, true, 0}})
    EXPECT_EQ(centering::target(1000, 500 - c.offset, c.compact), c.target) << c.offset;
}

// The two regular spacers always add up to 200 and never go negative, so a shift of 20 gives 120
// leading, and NaN gives 100, the centre; compact spacers are both 0.
TEST(ModePickerCentering, SpacersKeepTheTotalWidth) {
  for (double shift : {-150.0, -100.0, -23.0, 0.0, 17.0, 100.0, 250.0}) {
    const auto regular = centering::spacers(shift, false);
    EXPECT_EQ(regular.leading + regular.trailing, 200);
    EXPECT_GE(regular.leading, 0);
    EXPECT_GE(regular.trailing, 0);
    const auto compact = centering::spacers(shift, true);
    EXPECT_EQ(compact.leading, 0);
    EXPECT_EQ(compact.trailing, 0);
  }
  EXPECT_EQ(centering::spacers(20, false).leading, 120);
  EXPECT_EQ(centering::spacers(std::nan(""), false).leading, 100);
}

// A new object already holds a shift of 0, so setting 0 signals nothing; a change must reach 1 to
// be stored. NaN equals nothing, so each NaN set signals.
TEST(ModePickerCentering, EqualShiftNotifiesNobodyAndOnePointAwayIsStored) {
  ModePickerCentering centering;
  QSignalSpy spy(&centering, &ModePickerCentering::shiftChanged);
  centering.setShift(0);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_FALSE(centering::shouldStore(12, 12));
  EXPECT_FALSE(centering::shouldStore(12, 12.5));
  EXPECT_TRUE(centering::shouldStore(12, 13));
  centering.setShift(13);
  EXPECT_EQ(spy.count(), 1);
  centering.setShift(std::nan(""));
  centering.setShift(std::nan(""));
  EXPECT_EQ(spy.count(), 3);  // a NaN always counts as a change
}

// Each request posts one immediate queued call and restarts a single settle timer, so ten requests
// give ten calls and then exactly one more when the timer fires.
TEST(ModePickerCentering, TenRequestsGiveTenImmediateAndOneDelayedRecentring) {
  ModePickerCentering centering;
  int calls = 0;
  centering.recenter = [&] { ++calls; };
  for (int i = 0; i < 10; ++i) centering.scheduleRecenter();
  // The immediate ones are queued calls; delivering only those leaves the settle timer be,
  // however long the machine took to get here.
  QCoreApplication::sendPostedEvents(&centering, QEvent::MetaCall);
  EXPECT_EQ(calls, 10);
  EXPECT_TRUE(centering.settleTimer().isActive());
  EXPECT_EQ(centering.settleTimer().interval(), ModePickerCentering::settleMilliseconds);
  ASSERT_TRUE(testing::spinUntil([&] { return calls > 10; }));
  EXPECT_EQ(calls, 11);
  EXPECT_FALSE(centering.settleTimer().isActive());  // nothing more is due
}

TEST(ModePicker, LabelsAndHelpText) {
  EXPECT_EQ(modeLabel(AppMode::monitor).title, "Monitor");
  EXPECT_EQ(modeLabel(AppMode::monitor).symbol, "waveform.path.ecg");
  EXPECT_EQ(modeLabel(AppMode::send).symbol, "pianokeys");
  EXPECT_EQ(modeLabel(AppMode::routing).symbol, "arrow.triangle.branch");
  EXPECT_EQ(modePickerHelpText(), "Switch between Monitor (Ctrl+1), Send (Ctrl+2) and Routing (Ctrl+3)");
}

// The en_US locale gives comma grouping, so 12345 messages read "12,345". A paused monitor with a
// clock and a drop adds the clock and dropped items, for 7 instead of 5.
TEST(StatusItems, MonitorTexts) {
  MonitorStatus status;
  status.enabledInputs = 2;
  status.totalInputs = 3;
  status.messages = 12345;
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  StatusItems items = monitorStatusItems(status, english);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], (StatusItem{Kind::dot, "Listening", StatusColor::green}));
  EXPECT_EQ(items[1].text, "2 of 3 inputs");
  EXPECT_EQ(items[2].text, "12,345 messages");
  EXPECT_EQ(items[3].kind, Kind::spacer);
  EXPECT_EQ(items[4].text, "Buffer 10,000 · Middle C = C4");

  status.paused = true;
  status.clockBPM = 120;
  status.dropped = 1;
  status.middleC = MiddleC::c3;
  items = monitorStatusItems(status, english);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0], (StatusItem{Kind::dot, "Paused", StatusColor::orange}));
  EXPECT_EQ(items[3].text, "Clock 120.0 BPM");
  EXPECT_EQ(items[5], (StatusItem{Kind::warning, "1 dropped", StatusColor::orange}));
  EXPECT_EQ(items[6].text, "Buffer 10,000 · Middle C = C3");
  // Where the system counted losses of unknown size once, the tooltip says the count is a minimum.
  status.dropped = 1234;
  status.droppedIsMinimum = true;
  EXPECT_TRUE(monitorStatusItems(status, english)[5].toolTip.startsWith("At least 1,234 messages were lost."));

  // A default MonitorStatus still gives a full inputs text.
  EXPECT_EQ(monitorStatusItems(MonitorStatus{}, english)[1].text, "0 of 0 inputs");
}

// A short bar gives way from the trailing details first and keeps the state longest:
// the listening dot, the inputs and the dropped count outlast the clock and the buffer.
TEST(StatusItems, ShortOfRoomTheTrailingDetailsGiveWayFirst) {
  MonitorStatus status;
  status.enabledInputs = 2;
  status.totalInputs = 3;
  status.messages = 4656;
  status.clockBPM = 120;
  status.dropped = 3;
  const StatusItems items = monitorStatusItems(status, QLocale(QLocale::English, QLocale::UnitedStates));
  // Listening, inputs, messages, clock, spacer, dropped, buffer.
  const std::vector<int> natural = {70, 80, 100, 110, 0, 70, 190};
  const int spacing = 16, cut = 48;
  const int all = 70 + 80 + 100 + 110 + 70 + 190 + 5 * spacing;
  struct Case {
    int available;
    std::vector<int> widths;
  };
  const std::vector<Case> cases = {
      {all, {70, 80, 100, 110, 0, 70, 190}},
      {all - 100, {70, 80, 100, 110, 0, 70, 90}},         // the buffer is cut first
      {all - 190 + 30, {70, 80, 100, 110, 0, 70, 0}},     // then left out whole
      {all - 190 - 16 - 60, {70, 80, 100, 50, 0, 70, 0}}, // then the clock
      {70 + 70 + 80 + 2 * spacing + 20, {70, 80, 0, 0, 0, 70, 0}},
      {70 + 16 + 70 + 30, {70, 0, 0, 0, 0, 70, 0}},       // the dropped count outlasts the inputs
      {40, {40, 0, 0, 0, 0, 0, 0}},                       // the dot alone, cut
  };
  for (const Case& c : cases)
    EXPECT_EQ(statusItemWidths(items, natural, c.available, spacing, cut), c.widths) << c.available;

  // Importance lists item indices from most to least kept: the dot, then the unsaved preset text,
  // then loop protection.
  RoutingStatus routing;
  routing.hasUnsavedChanges = true;
  routing.presetName = QStringLiteral("Default");
  const StatusItems routingItems = routingStatusItems(routing);
  // The unsaved changes are state: the constant "Loop protection on" gives way before them.
  EXPECT_EQ(statusItemImportance(routingItems), (std::vector<std::size_t>{0, 3, 1}));
}

// Held notes are listed low to high, so 64 and 60 read "C4 E4"; Middle C = C3 names each note one
// octave lower, and 61 reads "C♯4".
TEST(StatusItems, SendTexts) {
  SendStatus status;
  StatusItems items = sendStatusItems(status);
  EXPECT_EQ(items[0], (StatusItem{Kind::dot, "No destination", StatusColor::secondary}));
  EXPECT_EQ(items[1].text, "No notes held");
  EXPECT_EQ(items[3].text, "Middle C = C4");
  status.destinationName = "Synth";
  status.heldNoteNumbers = {64, 60};
  items = sendStatusItems(status);
  EXPECT_EQ(items[0], (StatusItem{Kind::dot, "Sending to Synth", StatusColor::green}));
  EXPECT_EQ(items[1].text, "Holding C4 E4");
  status.middleC = MiddleC::c3;
  EXPECT_EQ(sendStatusItems(status)[1].text, "Holding C3 E3");
  EXPECT_EQ(heldNoteNames({61}, MiddleC::c4), "C♯4");
}

// Bypassing replaces the route count with an orange "All routes bypassed" dot.
TEST(StatusItems, RoutingTexts) {
  RoutingStatus status;
  status.presetName = "Default";
  StatusItems items = routingStatusItems(status);
  EXPECT_EQ(items[0], (StatusItem{Kind::dot, "0 of 0 routes active", StatusColor::green}));
  EXPECT_EQ(items[1].text, "Loop protection on");
  EXPECT_EQ(items[3], (StatusItem{Kind::text, "Preset “Default” saved", StatusColor::secondary, true}));
  status.activeRoutes = 1;
  status.totalRoutes = 2;
  status.hasUnsavedChanges = true;
  items = routingStatusItems(status);
  EXPECT_EQ(items[0].text, "1 of 2 routes active");
  EXPECT_EQ(items[3], (StatusItem{Kind::text, "Preset “Default” has unsaved changes. Press Ctrl+S to save",
                                  StatusColor::orange, true}));
  status.bypassed = true;
  EXPECT_EQ(routingStatusItems(status)[0], (StatusItem{Kind::dot, "All routes bypassed", StatusColor::orange}));
}

// Indices 0 to 8 get Ctrl+Alt+1 to Ctrl+Alt+9; index 9 and anything beyond get no shortcut.
TEST(AppCommands, PresetShortcutsForTheFirstNine) {
  for (int index = 0; index < 9; ++index)
    EXPECT_EQ(presetShortcut(index), QKeySequence(Qt::ALT | Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index)));
  EXPECT_TRUE(presetShortcut(9).isEmpty());
  EXPECT_TRUE(presetShortcut(12).isEmpty());
  EXPECT_EQ(presetShortcut(0).toString(QKeySequence::NativeText), "Ctrl+Alt+1");
}

}  // namespace
}  // namespace korvane
