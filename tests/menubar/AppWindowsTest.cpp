// The windows of this folder inside the running application: each setting of the form
// takes effect at once everywhere, and the mini monitor and tray window open once and stay.
#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cstdlib>

#include "app/KorvaneApp.h"
#include "app/AppCommands.h"
#include "app/MainWindow.h"
#include "components/Theme.h"
#include "menubar/LatestMessageCard.h"
#include "menubar/MenuBarWindow.h"
#include "menubar/MiniMonitor.h"
#include "menubar/SettingsForm.h"
#include "tests/menubar/MenuBarFixture.h"
#include "tests/support/ApplicationFont.h"

namespace korvane::menubar {
namespace {

struct AppWindowsTest : ::testing::Test {
  QTemporaryDir dir;
  midi::SimulatedMIDIServices services;
  midi::ObjectRef keyboard = services.addDeviceSource("Keyboard", "com.example.usbmidi", 1001);
  Preferences preferences{dir.filePath("prefs.ini")};
  std::unique_ptr<KorvaneApp> app;

  AppWindowsTest() {
    services.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
    KorvaneApp::Options options;
    options.stateFolder = dir.filePath("state");
    options.model = AppModel::Options{false, false, {}};
    options.connectToPortal = false;
    options.useTray = false;
    app = std::make_unique<KorvaneApp>(services, preferences, options);
  }
  ~AppWindowsTest() override { app.reset(); }

  SettingsForm& form() {
    app->openSettingsWindow();
    return *app->settingsWindowIfOpen();
  }
  static void choose(QComboBox* picker, const QString& text) {
    const int index = picker->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
  }
};

TEST_F(AppWindowsTest, FirstShowingShowsTheDefaultsAndWritesNothing) {
  QSignalSpy writes(&preferences, &Preferences::changed);
  SettingsForm& settings = form();
  EXPECT_TRUE(settings.isVisible());
  EXPECT_EQ(settings.inputNameField()->text(), "Korvane In");
  EXPECT_EQ(settings.outputNameField()->text(), "Korvane Out");
  EXPECT_FALSE(settings.renameButton()->isEnabled());
  EXPECT_EQ(settings.appearancePicker()->currentText(), "Match System");
  EXPECT_TRUE(settings.showInTraySwitch()->isChecked());
  EXPECT_TRUE(settings.middleCButton(MiddleC::c4)->isChecked());
  EXPECT_EQ(settings.capacityPicker()->currentText(), "10,000 messages");
  EXPECT_EQ(writes.count(), 0);
  EXPECT_EQ(settings.width(), 480);
}

TEST_F(AppWindowsTest, RenameIsEnabledByAChangeAndDisabledWhenItIsUndone) {
  SettingsForm& settings = form();
  settings.outputNameField()->setText("Korvane Out 2");
  EXPECT_TRUE(settings.renameButton()->isEnabled());
  settings.outputNameField()->setText("Korvane Out");
  EXPECT_FALSE(settings.renameButton()->isEnabled());
}

TEST_F(AppWindowsTest, RenameStoresTrimmedNamesRenamesTheEndpointsAndRelists) {
  SettingsForm& settings = form();
  app->model().tick();
  settings.inputNameField()->setText("  Stage In ");
  settings.outputNameField()->setText("Stage Out");
  settings.renameButton()->click();
  EXPECT_EQ(preferences.virtualDestinationName(), "Stage In");
  EXPECT_EQ(preferences.virtualSourceName(), "Stage Out");
  // The field still differs from the trimmed stored name, so Rename stays enabled.
  EXPECT_TRUE(settings.renameButton()->isEnabled());
  app->model().tick();  // the port refresh the rename asked for
  bool listed = false;
  for (const EndpointInfo& input : app->model().inputs()) listed |= input.name == "Stage In";
  EXPECT_TRUE(listed);
  // Blanks only: enabled, and pressing it changes nothing.
  settings.outputNameField()->setText("   ");
  EXPECT_TRUE(settings.renameButton()->isEnabled());
  settings.renameButton()->click();
  EXPECT_EQ(preferences.virtualSourceName(), "Stage Out");
}

// The sequencer keeps 63 bytes of a name: typing stops there, counted in UTF-8 bytes.
TEST_F(AppWindowsTest, ANameFieldStopsTypingAtWhatTheSequencerKeeps) {
  SettingsForm& settings = form();
  QLineEdit* field = settings.outputNameField();
  field->clear();
  for (int letter = 0; letter < 40; ++letter) field->insert(QString(QChar(0xE9)));  // two bytes each
  EXPECT_EQ(field->text(), QString(31, QChar(0xE9)));
  QTest::keyClicks(field, "xyz");  // one more byte fits
  EXPECT_EQ(field->text(), QString(31, QChar(0xE9)) + "x");
  field->insert(QStringLiteral("\t"));
  EXPECT_EQ(field->text().toUtf8().size(), 63);
  settings.renameButton()->click();
  EXPECT_EQ(QString::fromStdString(preferences.virtualSourceName()), field->text());
  // A whole long name pasted in is refused, not cut.
  field->clear();
  field->insert(QString(40, QChar(0xE9)));
  EXPECT_EQ(field->text(), QString());
}

TEST_F(AppWindowsTest, UnrenamedEditsAreReplacedTheNextTimeTheFormShows) {
  SettingsForm& settings = form();
  settings.inputNameField()->setText("Draft");
  settings.close();
  app->openSettingsWindow();
  EXPECT_EQ(settings.inputNameField()->text(), "Korvane In");
}

// Settings is a dialog of the main window: above it, opening centred over it wherever
// it now is, and Escape closes it. Without a main window on screen it opens on its own.
TEST_F(AppWindowsTest, SettingsOpensCentredOverTheMainWindowAsItsDialogAndEscapeClosesIt) {
  app->launch();
  MainWindow& main = app->mainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  for (const QPoint& place : {QPoint(0, 0), QPoint(30, 20)}) {
    main.move(place);
    SettingsForm& settings = form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    EXPECT_EQ(settings.windowHandle()->transientParent(), main.windowHandle());
    // Centred, give or take the few pixels of a window frame.
    const QPoint offset = settings.geometry().center() - main.geometry().center();
    EXPECT_LE(std::abs(offset.x()), 8) << offset.x();
    EXPECT_LE(std::abs(offset.y()), 8) << offset.y();
    // From a field as from the form itself.
    settings.outputNameField()->setFocus();
    QTest::keyClick(settings.outputNameField(), Qt::Key_Escape);
    EXPECT_FALSE(settings.isVisible());
  }
  SettingsForm& settings = form();
  QTest::keyClick(&settings, Qt::Key_Escape);
  EXPECT_FALSE(settings.isVisible());

  main.hide();
  form();
  EXPECT_TRUE(settings.isVisible());
  EXPECT_EQ(settings.windowHandle()->transientParent(), nullptr);
}

// With a large font on a short screen, Settings is as tall as the screen, not taller: its
// rows scroll, and Tab brings the last of them into view, whole beside the scroll bar.
// Its own ctest entry runs it on an 800 x 500 screen; on a taller one it has nothing to show.
TEST_F(AppWindowsTest, OnAShortScreenSettingsFitsAndTabScrollsToEachRow) {
  struct FontScale {
    QFont before = QApplication::font();
    explicit FontScale(double factor) {
      QFont larger = before;
      larger.setPointSizeF(before.pointSizeF() * factor);
      QApplication::setFont(larger);
    }
    ~FontScale() { QApplication::setFont(before); }
  } larger(1.5);
  app->launch();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
  SettingsForm& settings = form();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
  const QRect screen = settings.screen()->availableGeometry();
  if (settings.sizeHint().height() <= screen.height()) GTEST_SKIP() << "the screen is taller than the form";
  // Frame and all no taller than the screen (where the frame lands, give or take its few
  // pixels, is the window placement's to test).
  const QRect frame = settings.frameGeometry();
  EXPECT_LE(frame.height(), screen.height());
  EXPECT_GE(frame.top(), screen.top());

  auto* scroll = settings.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
  QApplication::setActiveWindow(&settings);
  settings.appearancePicker()->setFocus();
  for (int step = 0; step < 20 && !settings.outputNameField()->hasFocus(); ++step)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(settings.outputNameField()->hasFocus());
  const QRect field(settings.outputNameField()->mapTo(scroll->viewport(), QPoint(0, 0)),
                    settings.outputNameField()->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(field))
      << field.x() << "," << field.y() << " " << field.width() << "x" << field.height() << " in "
      << scroll->viewport()->width() << "x" << scroll->viewport()->height();
}

TEST_F(AppWindowsTest, LogCapacityResizesTheLog) {
  SettingsForm& settings = form();
  AppModel& model = app->model();
  std::vector<LogEntry> entries(3000);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].id = static_cast<std::int64_t>(i);
  MonitorLog log = model.log();
  log.append(entries);
  model.setLog(log);
  choose(settings.capacityPicker(), "1,000 messages");
  EXPECT_EQ(model.log().capacity(), 1000);
  EXPECT_EQ(model.log().size(), 1000u);
  EXPECT_EQ(model.log().front().id, 2000);
  EXPECT_EQ(preferences.logCapacity(), 1000);
  choose(settings.capacityPicker(), "50,000 messages");
  EXPECT_EQ(model.log().capacity(), 50000);
}

TEST_F(AppWindowsTest, AppearanceAppliesAtOnceAndFollowsTheToggle) {
  SettingsForm& settings = form();
  choose(settings.appearancePicker(), "Dark");
  EXPECT_TRUE(app->appearance().isDarkAppearance());
  EXPECT_TRUE(theme::isDark());
  choose(settings.appearancePicker(), "Match System");
  EXPECT_EQ(preferences.value(Preferences::appearanceKey).toString(), "system");
  EXPECT_EQ(app->appearance().applied(), Appearance::system);
  EXPECT_FALSE(theme::isDark());  // the desktop (no portal here) prefers light
  app->appearance().toggle();
  EXPECT_EQ(settings.appearancePicker()->currentText(), "Dark");
  choose(settings.appearancePicker(), "Light");
}

TEST_F(AppWindowsTest, ShowInTrayOffIsStoredAndClosesTheTrayWindow) {
  SettingsForm& settings = form();
  app->toggleMenuBarWindow(QRect());
  ASSERT_TRUE(app->menuBarWindow().isVisible());
  settings.showInTraySwitch()->click();
  EXPECT_FALSE(settings.showInTraySwitch()->isChecked());
  EXPECT_FALSE(preferences.showMenuBarExtra());
  EXPECT_FALSE(app->menuBarWindow().isVisible());
  settings.showInTraySwitch()->click();
  EXPECT_TRUE(preferences.showMenuBarExtra());
}

TEST_F(AppWindowsTest, ShowInSystemTrayOffWithTheMainWindowClosedOpensIt) {
  KorvaneApp::Options options;
  options.stateFolder = dir.filePath("state");
  options.model = AppModel::Options{false, false, {}};
  options.connectToPortal = false;
  options.trayAvailable = [] { return true; };
  int quits = 0;
  options.quit = [&quits] { ++quits; };
  app = std::make_unique<KorvaneApp>(services, preferences, options);
  app->launch();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
  SettingsForm& settings = form();
  app->mainWindow().close();
  ASSERT_FALSE(app->mainWindow().isVisible());
  settings.showInTraySwitch()->click();
  EXPECT_FALSE(preferences.showMenuBarExtra());
  EXPECT_FALSE(app->isTrayShown());
  EXPECT_TRUE(app->mainWindow().isVisible());
  settings.showInTraySwitch()->click();
  EXPECT_TRUE(app->isTrayShown());
  EXPECT_EQ(quits, 0);
}

TEST_F(AppWindowsTest, TheTrayAndRenameTextsSayWhatLinuxDoes) {
  SettingsForm& settings = form();
  QLabel* trayLabel = nullptr;
  QStringList texts;
  for (QLabel* label : settings.findChildren<QLabel*>()) {
    if (label->buddy() == settings.showInTraySwitch()) trayLabel = label;
    texts << label->text();
  }
  ASSERT_NE(trayLabel, nullptr);
  EXPECT_EQ(trayLabel->text(), "Show in system tray");
  EXPECT_EQ(settings.showInTraySwitch()->accessibleName(), "Show in system tray");
  EXPECT_TRUE(settings.showInTraySwitch()->toolTip().contains("system tray"));
  const QString all = texts.join('\n');
  EXPECT_FALSE(all.contains("menu bar"));
  EXPECT_FALSE(all.contains(" ID"));
  EXPECT_TRUE(all.contains("client and port number, which a rename keeps"));
}

TEST_F(AppWindowsTest, MiddleCRenamesNotesInEveryOpenWindow) {
  SettingsForm& settings = form();
  app->openMiniMonitor();
  MenuBarWindow& tray = app->menuBarWindow();
  testing::TrafficDriver traffic(app->model(), services);
  traffic.deliver(keyboard, {{testing::TrafficDriver::voice(0x90, 60, 100)}});
  traffic.tick();
  QCoreApplication::processEvents();
  ASSERT_TRUE(app->miniMonitorIfOpen()->card()->texts());
  EXPECT_EQ(app->miniMonitorIfOpen()->card()->texts()->value, "C4");
  settings.middleCButton(MiddleC::c3)->click();
  EXPECT_EQ(preferences.value(Preferences::middleCKey).toString(), "C3");
  EXPECT_EQ(app->miniMonitorIfOpen()->card()->texts()->value, "C3");
  EXPECT_EQ(tray.card()->texts()->value, "C3");
  EXPECT_EQ(tray.playButton()->text(), "Play C3");
}

TEST_F(AppWindowsTest, TheViewMenuOpensOneMiniMonitorAtTheTopTrailingCorner) {
  app->commands().miniMonitorAction()->trigger();
  MiniMonitor* mini = app->miniMonitorIfOpen();
  ASSERT_NE(mini, nullptr);
  EXPECT_TRUE(mini->isVisible());
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // At the top trailing corner, inset (a window frame may add a few pixels).
  EXPECT_NEAR(mini->frameGeometry().right(), available.right() - 16, 8);
  EXPECT_NEAR(mini->frameGeometry().top(), available.top() + 16, 8);
  EXPECT_EQ(mini->objectName(), "mini-monitor");
  EXPECT_FALSE(isMainWindowIdentifier(mini->objectName()));
  mini->close();
  app->openMiniMonitor();
  EXPECT_EQ(app->miniMonitorIfOpen(), mini);
  EXPECT_TRUE(mini->isVisible());
}

// Under a tray at the top or the bottom of the screen whose panel reserves no room of it
// (so the available area is the whole screen): the window opens beside the icon and leaves
// the panel free, also where it is taller than the screen (a larger font, a short screen),
// so a click on the icon closes it.
TEST_F(AppWindowsTest, TheTrayWindowOpensBesideItsIconNeverOverItsPanel) {
  QFont larger = QApplication::font();
  larger.setPointSizeF(larger.pointSizeF() * 1.5);
  const korvane::testing::ApplicationFont font(larger);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  MenuBarWindow& tray = app->menuBarWindow();
  const auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  tray.setClock([now] { return *now; });
  const auto text = [](const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
  };
  const QRect icons[] = {QRect(screen.right() - 60, screen.top(), 24, 24),
                         QRect(screen.right() - 60, screen.bottom() - 23, 24, 24)};
  for (const QRect& icon : icons) {
    SCOPED_TRACE("icon at " + text(icon) + " on a screen " + text(screen));
    app->toggleMenuBarWindow(icon);
    ASSERT_TRUE(tray.isVisible());
    const QRect panel(screen.left(), icon.top(), screen.width(), icon.height());
    EXPECT_FALSE(tray.geometry().intersects(panel)) << text(tray.geometry());
    EXPECT_TRUE(screen.contains(tray.geometry())) << text(tray.geometry());
    app->toggleMenuBarWindow(icon);
    EXPECT_FALSE(tray.isVisible()) << "the click on the icon closes it";
    *now += std::chrono::seconds(1);
  }
}

TEST_F(AppWindowsTest, TheTrayWindowKeepsItsPendingPickBetweenOpenings) {
  AppModel& model = app->model();
  RoutePreset other{QUuid::createUuid(), "Other", {}};
  PresetList presets = model.presets();
  presets.push_back(other);
  model.setPresets(presets);
  Route route;
  route.id = QUuid::createUuid();
  model.setRoutes({route});
  MenuBarWindow& tray = app->menuBarWindow();
  // The window outlives this test's locals: the clock keeps its own time.
  const auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  tray.setClock([now] { return *now; });
  app->toggleMenuBarWindow(QRect());
  EXPECT_TRUE(tray.isVisible());
  tray.pickPreset(other.id);
  app->toggleMenuBarWindow(QRect());
  EXPECT_FALSE(tray.isVisible());
  *now += std::chrono::milliseconds(299);
  app->toggleMenuBarWindow(QRect());  // the click that just closed it doesn't reopen it
  EXPECT_FALSE(tray.isVisible());
  *now += std::chrono::milliseconds(1);
  app->toggleMenuBarWindow(QRect());
  EXPECT_TRUE(tray.isVisible());
  EXPECT_EQ(tray.pendingPreset(), other.id);
  EXPECT_FALSE(tray.banner()->isHidden());
  // "Settings…" closes the tray window before the form opens.
  tray.settingsRow()->click();
  EXPECT_FALSE(tray.isVisible());
  EXPECT_TRUE(app->settingsWindowIfOpen()->isVisible());
}

}  // namespace
}  // namespace korvane::menubar
