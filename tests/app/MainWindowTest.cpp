// The main window frame, its menus and shortcuts, the alert, the preset-switch
// dialog and the single-instance hand-over, driven on the offscreen platform.
#include "tests/app/AppFixture.h"
#include "tests/app/DrawnTexts.h"

#include "app/AppCommands.h"
#include "app/ModePicker.h"
#include "app/ModePickerCentering.h"
#include "app/StatusBar.h"
#include "components/EmptyState.h"
#include "components/Theme.h"
#include "model/AtomicWrite.h"
#include "routing/RoutingSidebar.h"
#include "routing/RoutingViewRules.h"
#include "tests/support/ReadOnlyFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <functional>

namespace korvane::testing {
namespace {

struct MainWindowTest : AppFixture {
  MainWindow& open() {
    start();
    app->launch();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().activateWindow();
    QCoreApplication::processEvents();
    return window();
  }
  // The window at the size it opens at on a 1366 x 768 desktop, wide enough for both side
  // panes (the offscreen screen is 800 wide: the inspector folds away there).
  void giveRoomForAllPanes() {
    window().resize(1326, 728);
    ASSERT_TRUE(spinUntil([&] { return window().width() == 1326 && model().showInspector(); }));
    QCoreApplication::processEvents();
  }
  // A placeholder's title, else the class of the pane's current view.
  QString paneName(QWidget* pane) {
    auto* stack = qobject_cast<QStackedWidget*>(pane);
    QWidget* current = stack ? stack->currentWidget() : nullptr;
    if (auto* state = qobject_cast<EmptyState*>(current)) return state->title();
    return current ? QString::fromLatin1(current->metaObject()->className()) : QString();
  }
  // What the Routing page's empty route list says of routes and the closed window.
  QString noRoutesText() {
    model().setMode(AppMode::routing);
    QCoreApplication::processEvents();
    auto* sidebar = window().findChild<routing::RoutingSidebar*>();
    return sidebar ? sidebar->emptyState()->description() : QString();
  }
  // A second preset and unsaved changes to the current one.
  QUuid makeUnsavedChangesWithSecondPreset() {
    AppModel& m = model();
    PresetList presets = m.presets();
    RoutePreset second{QUuid::createUuid(), "Live", {}};
    presets.push_back(second);
    m.setPresets(presets);
    const EndpointInfo& input = m.inputs().front();
    const EndpointInfo& output = m.outputs().front();
    Route route;
    route.id = QUuid::createUuid();
    route.input = PortRef{input.uniqueID, input.name};
    route.output = PortRef{output.uniqueID, output.name};
    m.setRoutes({route});
    EXPECT_TRUE(m.hasUnsavedChanges());
    return second.id;
  }
};

TEST_F(MainWindowTest, OpensWithTitlePaneWidthsAndTheMonitorMode) {
  MainWindow& w = open();
  EXPECT_EQ(w.windowTitle(), "Korvane \u2014 0 messages");
  EXPECT_EQ(w.objectName(), "main");
  EXPECT_EQ(paneName(w.sidebarPane()), "korvane::monitor::MonitorSidebar");
  EXPECT_EQ(w.sidebarPane()->minimumWidth(), 210);
  EXPECT_EQ(w.sidebarPane()->maximumWidth(), 340);
  EXPECT_EQ(w.inspectorPane()->minimumWidth(), 260);
  EXPECT_EQ(w.inspectorPane()->maximumWidth(), 420);
  EXPECT_EQ(w.modePicker()->control()->selected(), AppMode::monitor);
  EXPECT_EQ(w.modePicker()->glass()->toolTip(), "Switch between Monitor (Ctrl+1), Send (Ctrl+2) and Routing (Ctrl+3)");
}

// X11 and Wayland window managers get the application's display name appended to a
// title unless it already ends with it; the names main() sets leave none to append, so
// the title reads as set, naming the application once, in every mode.
TEST_F(MainWindowTest, TitleNamesTheApplicationOnce) {
  MainWindow& w = open();
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("probe"));
  const bool displayNameFollowsTheApplicationName = QGuiApplication::applicationDisplayName() == "probe";
  QCoreApplication::setApplicationName(name);
  EXPECT_TRUE(displayNameFollowsTheApplicationName) << "an explicit display name is appended to every title";
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Korvane");

  EXPECT_EQ(w.windowTitle(), "Korvane \u2014 0 messages");
  model().setMode(AppMode::send);
  EXPECT_EQ(w.windowTitle(), "Korvane \u2014 Ch 1 \u00B7 Vel 100");
  model().setMode(AppMode::monitor);
  EXPECT_EQ(w.windowTitle(), "Korvane \u2014 0 messages");
  EXPECT_EQ(MainWindow::titleFor(QStringLiteral("Preset \u201CDefault\u201D \u2014 Edited")),
            "Korvane \u2014 Preset \u201CDefault\u201D \u2014 Edited");
}

TEST_F(MainWindowTest, ShortcutsSwitchModeAndAllFourPanesFollow) {
  MainWindow& w = open();
  giveRoomForAllPanes();
  struct Case {
    Qt::Key key;
    AppMode mode;
    const char* sidebar;
  };
  for (const Case& c : {Case{Qt::Key_2, AppMode::send, "korvane::send::SendSidebar"},
                        Case{Qt::Key_3, AppMode::routing, "korvane::routing::RoutingSidebar"},
                        Case{Qt::Key_1, AppMode::monitor, "korvane::monitor::MonitorSidebar"}}) {
    QTest::keyClick(&w, c.key, Qt::ControlModifier);
    EXPECT_EQ(model().mode(), c.mode);
    EXPECT_EQ(paneName(w.sidebarPane()), c.sidebar);
    EXPECT_EQ(w.modePicker()->control()->selected(), c.mode);
    QCoreApplication::processEvents();
    ASSERT_FALSE(w.statusBarView()->items().empty());
    const QList<int> sizes = w.splitter()->sizes();
    EXPECT_GE(sizes[0], 210);
    EXPECT_LE(sizes[0], 340);
    EXPECT_GE(sizes[2], 260);
    EXPECT_LE(sizes[2], 420);
  }
  EXPECT_EQ(w.statusBarView()->items()[0].text, "Listening");
}

TEST_F(MainWindowTest, ChoosingTheCurrentModeNotifiesNobody) {
  open();
  QSignalSpy spy(&model(), &AppModel::modeChanged);
  QTest::keyClick(&window(), Qt::Key_1, Qt::ControlModifier);
  selectMode(model(), AppMode::monitor);
  EXPECT_EQ(spy.count(), 0);
  window().modePicker()->control()->segment(AppMode::routing)->click();
  EXPECT_EQ(model().mode(), AppMode::routing);
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(MainWindowTest, InspectorToggleHidesAndShowsTheInspector) {
  MainWindow& w = open();
  giveRoomForAllPanes();
  EXPECT_EQ(w.inspectorToggle()->toolTip(), "Hide inspector");
  w.inspectorToggle()->click();
  EXPECT_FALSE(model().showInspector());
  EXPECT_FALSE(w.inspectorPane()->isVisible());
  EXPECT_EQ(w.inspectorToggle()->toolTip(), "Show inspector");
  EXPECT_TRUE(w.inspectorToggle()->isVisible());  // still reachable in the toolbar
  w.inspectorToggle()->click();
  EXPECT_TRUE(model().showInspector());
  EXPECT_TRUE(w.inspectorPane()->isVisible());
  EXPECT_GE(w.splitter()->sizes()[2], 260);
}

// The sidebar is one click, one View menu item and one shortcut away in every mode, as
// the inspector is: each of them hides it and shows it again, its button stands at the
// toolbar's leading end, and the button's help text and the item's title say what the
// next use does. Hidden by the user, it stays hidden whatever the window's size.
TEST_F(MainWindowTest, TheSidebarIsOneClickOneMenuItemAndOneShortcutAwayInEveryMode) {
  MainWindow& w = open();
  giveRoomForAllPanes();
  QToolButton* button = nullptr;
  for (auto* glass : w.findChild<QToolBar*>()->findChildren<GlassButton*>())
    if (glass->symbol() == QLatin1String("sidebar.leading")) button = glass;
  ASSERT_NE(button, nullptr) << "no sidebar button in the toolbar";
  EXPECT_LT(button->mapTo(&w, QPoint(0, 0)).x(), w.modePicker()->mapTo(&w, QPoint(0, 0)).x());
  QAction* item = nullptr;
  for (QAction* menu : w.menuBar()->actions())
    if (menu->text() == "&View")
      for (QAction* action : menu->menu()->actions())
        if (action->text().endsWith("Sidebar")) item = action;
  ASSERT_NE(item, nullptr) << "no sidebar item in the View menu";
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));

  struct Way {
    const char* name;
    std::function<void()> use;
  };
  const std::vector<Way> ways{
      {"button", [&] { button->click(); }},
      {"menu item", [&] { item->trigger(); }},
      {"shortcut",
       [&] {
         QWidget* focused = QApplication::focusWidget();
         QTest::keyClick(focused ? focused : &w, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
       }},
  };
  for (AppMode mode : allAppModes) {
    model().setMode(mode);
    // The control that takes letter keys on the Send page has the focus there.
    if (auto* keys = w.currentModeDetail()->findChild<QWidget*>(QStringLiteral("pianoKeyboard"))) keys->setFocus();
    QCoreApplication::processEvents();
    for (const Way& way : ways) {
      SCOPED_TRACE(::testing::Message() << rawValue(mode) << ", " << way.name);
      way.use();
      QCoreApplication::processEvents();
      EXPECT_FALSE(w.sidebarPane()->isVisible());
      EXPECT_EQ(button->toolTip(), "Show sidebar (Ctrl+Alt+S)");
      EXPECT_EQ(item->text(), "Show Sidebar");
      way.use();
      QCoreApplication::processEvents();
      EXPECT_TRUE(w.sidebarPane()->isVisible());
      EXPECT_GE(w.splitter()->sizes()[0], MainWindow::sidebarMinimum);
      EXPECT_EQ(button->toolTip(), "Hide sidebar (Ctrl+Alt+S)");
      EXPECT_EQ(item->text(), "Hide Sidebar");
    }
  }

  button->click();
  for (const int width : {800, 1326}) {
    w.resize(width, 600);
    ASSERT_TRUE(spinUntil([&] { return w.width() == width; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.sidebarPane()->isVisible()) << width;
  }
}

// The side panes' toggles at the toolbar's ends: their symbols stand 3:1 clear of the
// toolbar in light and dark, whether their panes show or not.
TEST_F(MainWindowTest, TheSidePaneTogglesStandClearOfTheToolbarInBothAppearances) {
  open();
  QStringList faint;
  for (const char* appearance : {"light", "dark"}) {
    preferences->setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    for (const bool shown : {true, false}) {
      model().setShowSidebar(shown);
      model().setShowInspector(shown);
      processEventsFor(50);
      const QImage image = window().grab().toImage().convertToFormat(QImage::Format_RGB32);
      const double scale = image.devicePixelRatio();
      for (GlassButton* toggle : {window().sidebarToggle(), window().inspectorToggle()}) {
        const QRect drawn(toggle->mapTo(&window(), QPoint(0, 0)) * scale, toggle->size() * scale);
        const double ratio = drawnContrast(image, drawn);
        if (ratio < 3.0)
          faint << QStringLiteral("%1, %2 (%3): %4:1")
                       .arg(QString::fromLatin1(appearance), toggle->symbol(), toggle->toolTip())
                       .arg(ratio, 0, 'f', 2);
      }
    }
  }
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

// A window made too narrow for the page beside both side panes folds the inspector away
// and writes that to the model, as the platform hides an inspector column; room brings it
// back unless the user hid it. Asked for in a narrow window, it stays, the sidebar folding.
TEST_F(MainWindowTest, TheInspectorFoldsAwayForThePageAndComesBackWithTheRoom) {
  MainWindow& w = open();
  model().setMode(AppMode::send);
  giveRoomForAllPanes();
  auto resize = [&](int width) {
    w.resize(width, 600);
    ASSERT_TRUE(spinUntil([&] { return w.width() == width; }));
    QCoreApplication::processEvents();
  };
  resize(800);
  EXPECT_FALSE(model().showInspector());
  EXPECT_FALSE(w.inspectorPane()->isVisible());
  EXPECT_EQ(w.inspectorToggle()->toolTip(), "Show inspector");
  EXPECT_TRUE(w.sidebarPane()->isVisible());
  EXPECT_GE(w.splitter()->sizes()[1], w.detailPane()->minimumSizeHint().width());
  resize(1326);
  EXPECT_TRUE(model().showInspector());
  EXPECT_TRUE(w.inspectorPane()->isVisible());

  w.inspectorToggle()->click();  // hidden by the user: it stays hidden
  resize(800);
  resize(1326);
  EXPECT_FALSE(model().showInspector());

  resize(800);
  w.inspectorToggle()->click();  // asked for where there's no room for both side panes
  QCoreApplication::processEvents();
  EXPECT_TRUE(model().showInspector());
  EXPECT_TRUE(w.inspectorPane()->isVisible());
  EXPECT_FALSE(w.sidebarPane()->isVisible());
  resize(790);  // made narrower again: the page comes first
  EXPECT_FALSE(model().showInspector());
  EXPECT_TRUE(w.sidebarPane()->isVisible());
}

TEST_F(MainWindowTest, ModePickerSitsOnTheWindowCentre) {
  MainWindow& w = open();
  // The offscreen screen is 800 wide: the detail column is narrow, so compact, no shift.
  ASSERT_TRUE(spinUntil([&] { return ModePickerCentering::shared().isCompact(); }));
  EXPECT_EQ(ModePickerCentering::shared().shift(), 0);
  EXPECT_EQ(w.modePicker()->leadingSpacerWidth(), 0);
  w.resize(1480, 900);
  ASSERT_TRUE(spinUntil([&] { return !ModePickerCentering::shared().isCompact(); }));
  double mid = 0;
  EXPECT_TRUE(spinUntil([&] {
    QWidget* control = w.modePicker()->control();
    mid = control->mapTo(&w, QPointF(control->width() / 2.0, 0)).x();
    return std::abs(mid - w.width() / 2.0) <= 1.0;
  })) << mid << " in " << w.width() << " shift " << ModePickerCentering::shared().shift();
  EXPECT_NE(ModePickerCentering::shared().shift(), 0);  // the inspector toggle pushes the item left
}

// The Routing toolbar's preset title changes width ("Default", "Default — Edited",
// "Default copy"); the picker neither jumps nor drifts back.
TEST_F(MainWindowTest, TheModePickerStaysStillWhenThePresetTitleChanges) {
  MainWindow& w = open();
  w.resize(1480, 900);
  model().setMode(AppMode::routing);
  QWidget* control = w.modePicker()->control();
  auto middle = [&] { return control->mapTo(&w, QPointF(control->width() / 2.0, 0)).x(); };
  ASSERT_TRUE(spinUntil([&] { return std::abs(middle() - w.width() / 2.0) <= 1.0; }));
  processEventsFor(ModePickerCentering::settleMilliseconds + 100);
  const double still = middle();
  auto largestMoveWhile = [&](const std::function<void()>& change) {
    change();
    double largest = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ModePickerCentering::settleMilliseconds + 100) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      largest = std::max(largest, std::abs(middle() - still));
    }
    return largest;
  };
  Route route;
  route.id = QUuid::createUuid();
  route.input = {1001, "Keyboard"};
  route.output = {2001, "Synth"};
  EXPECT_EQ(largestMoveWhile([&] { model().setRoutes({route}); }), 0);
  EXPECT_EQ(largestMoveWhile([&] { model().saveAsNewPreset("Default copy"); }), 0);
  EXPECT_EQ(largestMoveWhile([&] { model().saveAsNewPreset("A considerably longer preset name"); }), 0);
}

TEST_F(MainWindowTest, MenusCarryTheCommandsAndAlternatingTitles) {
  open();
  AppCommands& commands = app->commands();
  EXPECT_EQ(commands.pauseAction()->text(), "Pause Monitor");
  model().setMonitorPaused(true);
  EXPECT_EQ(commands.pauseAction()->text(), "Resume Monitor");
  commands.pauseAction()->trigger();
  EXPECT_FALSE(model().monitorPaused());
  EXPECT_EQ(commands.bypassAction()->text(), "Bypass All Routes");
  commands.bypassAction()->trigger();
  EXPECT_TRUE(model().routingBypassed());
  EXPECT_EQ(commands.bypassAction()->text(), "Resume Routing");
  EXPECT_FALSE(commands.saveAction()->isEnabled());
  EXPECT_EQ(commands.saveAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(commands.settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(commands.quitAction()->text(), "Quit Korvane");
  EXPECT_EQ(commands.toggleDarkModeAction()->shortcut(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_D));
  QStringList menus;
  for (QAction* menu : window().menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&View", "&MIDI"}));
}

TEST_F(MainWindowTest, StatusBarFollowsTheModelAtOnce) {
  open();
  model().setMonitorPaused(true);
  ASSERT_TRUE(spinUntil([&] { return window().statusBarView()->items()[0].text == "Paused"; }));
  EXPECT_EQ(window().statusBarView()->items()[1].text, "2 of 2 inputs");
  model().setMonitorDisabledInputs({model().inputs().front().uniqueID});
  ASSERT_TRUE(spinUntil([&] { return window().statusBarView()->items()[1].text == "1 of 2 inputs"; }));
  preferences->setValue(Preferences::middleCKey, "C3");
  ASSERT_TRUE(spinUntil([&] { return window().statusBarView()->items().back().text.endsWith("Middle C = C3"); }));
  QTest::keyClick(&window(), Qt::Key_3, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return window().statusBarView()->items()[0].text == "0 of 0 routes active"; }));
}

// Where the MIDI system can't say how many messages a loss took, hovering the
// dropped count says it is only a minimum, until the system can say again.
TEST_F(MainWindowTest, TheDroppedCountsTooltipSaysWhenItIsAMinimum) {
  open();
  sim.setKnowsLostInputCount(false);
  sim.loseInput(3);
  model().tick();
  StatusBar& bar = *window().statusBarView();
  ASSERT_TRUE(spinUntil([&] {
    return std::any_of(bar.items().begin(), bar.items().end(), [](const StatusItem& item) { return item.text == "3 dropped"; });
  }));
  bar.repaint();
  QString shown;
  for (int x = bar.width() - 1; x >= 0 && shown.isEmpty(); x -= 4) {
    QHelpEvent hover(QEvent::ToolTip, QPoint(x, bar.height() / 2), bar.mapToGlobal(QPoint(x, bar.height() / 2)));
    QApplication::sendEvent(&bar, &hover);
    if (QToolTip::isVisible()) shown = QToolTip::text();
  }
  EXPECT_TRUE(shown.startsWith("At least 3 messages were lost.")) << shown.toStdString();
  QToolTip::hideText();

  sim.setKnowsLostInputCount(true);
  model().tick();
  EXPECT_TRUE(spinUntil([&] {
    return std::any_of(bar.items().begin(), bar.items().end(),
                       [](const StatusItem& item) { return item.text == "3 dropped" && item.toolTip.isEmpty(); });
  })) << "the count is exact again, and so is its tooltip";
}

TEST_F(MainWindowTest, ToggleDarkModeFlipsThePaletteAndStoresTheChoice) {
  open();
  const bool wasDark = theme::isDark(QApplication::palette());
  QTest::keyClick(&window(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(theme::isDark(QApplication::palette()), wasDark);
  EXPECT_EQ(preferences->value(Preferences::appearanceKey).toString(), wasDark ? "light" : "dark");
  EXPECT_TRUE(spinUntil([&] { return window().palette().color(QPalette::Window) == theme::windowBackground(!wasDark); }));
  QTest::keyClick(&window(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(theme::isDark(QApplication::palette()), wasDark);
}

TEST_F(MainWindowTest, TenPresetsGetShortcutsOnTheFirstNine) {
  open();
  PresetList presets;
  for (int i = 0; i < 10; ++i) {
    std::string name("P");  // appended, not `"P" + std::string`: GCC 12 -O3 flags that (-Wrestrict)
    name += std::to_string(i);
    presets.push_back({QUuid::createUuid(), name, {}});
  }
  model().setPresets(presets);
  const auto items = app->commands().presetsMenu()->actions();
  ASSERT_EQ(items.size(), 10);
  EXPECT_EQ(items[0]->text(), "P0");
  EXPECT_EQ(items[8]->shortcut(), QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_9));
  EXPECT_TRUE(items[9]->shortcut().isEmpty());
}

TEST_F(MainWindowTest, ChoosingAnotherPresetWithUnsavedChangesAsksAndCancelClears) {
  open();
  const QUuid current = model().currentPresetID();
  const QUuid second = makeUnsavedChangesWithSecondPreset();
  choosePreset(model(), current);
  EXPECT_FALSE(model().pendingPresetSwitch());
  choosePreset(model(), second);
  EXPECT_EQ(model().pendingPresetSwitch(), second);
  ASSERT_TRUE(spinUntil([&] { return window().presetDialog() && window().presetDialog()->isVisible(); }));
  QMessageBox* dialog = window().presetDialog();
  EXPECT_EQ(dialog->text(), "Discard changes to “Default”?");
  EXPECT_EQ(dialog->informativeText(), "Your routing changes haven't been saved to this preset.");
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return !model().pendingPresetSwitch(); }));
  EXPECT_EQ(model().currentPresetID(), current);
  EXPECT_EQ(model().routes().size(), 1u);
}

TEST_F(MainWindowTest, SaveAndSwitchStoresTheRoutesFirst) {
  open();
  const QUuid current = model().currentPresetID();
  const QUuid second = makeUnsavedChangesWithSecondPreset();
  choosePreset(model(), second);
  ASSERT_TRUE(spinUntil([&] { return window().presetDialog() && window().presetDialog()->isVisible(); }));
  window().presetDialog()->findChild<QPushButton*>("saveAndSwitch")->click();
  ASSERT_TRUE(spinUntil([&] { return model().currentPresetID() == second; }));
  EXPECT_FALSE(model().pendingPresetSwitch());
  EXPECT_EQ(model().presets().front().id, current);
  EXPECT_EQ(model().presets().front().routes.size(), 1u);
  EXPECT_TRUE(model().routes().empty());
}

TEST_F(MainWindowTest, DiscardAndSwitchDropsTheRoutes) {
  open();
  const QUuid second = makeUnsavedChangesWithSecondPreset();
  choosePreset(model(), second);
  ASSERT_TRUE(spinUntil([&] { return window().presetDialog() && window().presetDialog()->isVisible(); }));
  window().presetDialog()->findChild<QPushButton*>("discardAndSwitch")->click();
  ASSERT_TRUE(spinUntil([&] { return model().currentPresetID() == second; }));
  EXPECT_TRUE(model().presets().front().routes.empty());
}

TEST_F(MainWindowTest, APendingSwitchOpensAHiddenMainWindowAndNamesAMissingPresetUntitled) {
  trayHost = true;
  open();
  const QUuid second = makeUnsavedChangesWithSecondPreset();
  window().close();
  EXPECT_FALSE(window().isVisible());
  model().setCurrentPresetID(QUuid::createUuid());
  model().setPendingPresetSwitch(second);
  ASSERT_TRUE(spinUntil([&] { return window().presetDialog() && window().presetDialog()->isVisible(); }));
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(window().presetDialog()->text(), "Discard changes to “Untitled”?");
}

TEST_F(MainWindowTest, ClosingTheMainWindowHidesItAndReopeningReusesIt) {
  trayHost = true;
  open();
  MainWindow* first = &window();
  first->close();
  EXPECT_FALSE(first->isVisible());
  app->openMainWindow();
  EXPECT_EQ(&window(), first);
  EXPECT_TRUE(first->isVisible());
  app->openSettingsWindow();
  QWidget* settings = app->settingsWindowIfOpen();
  app->openSettingsWindow();
  EXPECT_EQ(app->settingsWindowIfOpen(), settings);
  EXPECT_EQ(settingsWindow(), settings);
  EXPECT_EQ(mainWindow(), first);
  // The commands' shortcuts work from the settings window while the main window is closed.
  first->close();
  settings->activateWindow();
  QCoreApplication::processEvents();
  QTest::keyClick(settings, Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(model().mode(), AppMode::send);
  EXPECT_EQ(quits, 0);
}

// Only the tray icon shows that a Korvane without its main window still runs.
TEST_F(MainWindowTest, ClosingTheMainWindowQuitsExactlyWhenNoTrayIconShows) {
  struct Case {
    bool trayHost;
    bool showInTray;
    int quits;
  };
  for (const Case& c : {Case{true, true, 0}, Case{true, false, 1}, Case{false, true, 1}, Case{false, false, 1}}) {
    SCOPED_TRACE(::testing::Message() << "tray host " << c.trayHost << ", show in tray " << c.showInTray);
    app.reset();
    quits = 0;
    trayHost = c.trayHost;
    preferences->setValue(Preferences::showMenuBarExtraKey, c.showInTray);
    open();
    EXPECT_EQ(app->isTrayShown(), c.quits == 0);
    // The empty route list says what closing the window will do to the routes.
    EXPECT_EQ(noRoutesText(), routing::noRoutesDescription(c.quits == 0));
    EXPECT_EQ(noRoutesText().contains("closing it quits Korvane"), c.quits == 1);
    // Hidden from code (as before a pending switch reopens it) is not closed.
    window().hide();
    app->openMainWindow();
    EXPECT_EQ(quits, 0);
    window().close();
    EXPECT_EQ(quits, c.quits);
    EXPECT_FALSE(window().isVisible());
  }
}

TEST_F(MainWindowTest, TurningTheTrayIconOffWithNoWindowShownOpensTheMainWindow) {
  trayHost = true;
  open();
  ASSERT_TRUE(app->isTrayShown());
  window().close();
  ASSERT_FALSE(window().isVisible());
  preferences->setValue(Preferences::showMenuBarExtraKey, false);
  EXPECT_FALSE(app->isTrayShown());
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(noRoutesText(), routing::noRoutesDescription(false));
  // On again, and off while the window shows: the window just stays.
  preferences->setValue(Preferences::showMenuBarExtraKey, true);
  EXPECT_TRUE(app->isTrayShown());
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(noRoutesText(), routing::noRoutesDescription(true));
  preferences->setValue(Preferences::showMenuBarExtraKey, false);
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(quits, 0);
}

struct EngineAlertTest : MainWindowTest {
  int quits = 0;
  KorvaneApp& start() {
    KorvaneApp& started = AppFixture::start();
    return started;
  }
};

TEST_F(EngineAlertTest, MIDIUnavailableShowsTheAlertUntilQuit) {
  sim.setCreateStatus(midi::SimulatedMIDIServices::CreateStep::client, midi::status::serviceUnavailable);
  const std::string reason = "/dev/snd/seq doesn't exist: the ALSA sequencer kernel module (snd-seq) isn't loaded.";
  sim.setSetupFailureReason(reason);
  KorvaneApp::Options options;
  options.stateFolder = dir.filePath("state");
  options.model = AppModel::Options{false, false, {}};
  options.connectToPortal = false;
  options.useTray = false;
  options.quit = [this] { ++quits; };
  app = std::make_unique<KorvaneApp>(sim, *preferences, options);
  app->launch();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  ASSERT_TRUE(model().engineError().has_value());
  ASSERT_TRUE(spinUntil([&] { return window().engineAlert() && window().engineAlert()->isVisible(); }));
  QMessageBox* alert = window().engineAlert();
  EXPECT_EQ(alert->text(), "MIDI isn't available");
  // The status number stays, and the system's reason follows it.
  EXPECT_EQ(alert->informativeText(),
            "Couldn't create the MIDI client (MIDI error -10839).\n" + QString::fromStdString(reason));
  // The main line stands out from the detail as a heading.
  auto* heading = alert->findChild<QLabel*>("qt_msgbox_label");
  auto* detail = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(detail, nullptr);
  EXPECT_GE(heading->font().weight(), QFont::Bold);
  EXPECT_GT(heading->font().pointSizeF(), detail->font().pointSizeF());
  EXPECT_EQ(alert->buttons().size(), 1);
  // Escape doesn't dismiss it, and hiding it some other way brings it back.
  QTest::keyClick(alert, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(alert->isVisible());
  alert->reject();
  ASSERT_TRUE(spinUntil([&] { return window().engineAlert() && window().engineAlert()->isVisible(); }));
  EXPECT_EQ(quits, 0);
  window().engineAlert()->findChild<QPushButton*>("quit")->click();
  EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowTest, ASettingsFolderThatCantBeWrittenIsShownOnceWithTheFolderAndTheReason) {
  ASSERT_TRUE(writeAtomically(dir.filePath("state"), "a file where the folder should be"));
  open();
  EXPECT_NE(model().engine().refs().client, 0u);  // MIDI works as usual
  ASSERT_TRUE(spinUntil([&] { return window().saveAlert() && window().saveAlert()->isVisible(); }));
  QMessageBox* alert = window().saveAlert();
  EXPECT_EQ(alert->text(),
            QStringLiteral("Korvane can't save its settings in \u201C%1\u201D: Not a directory.").arg(dir.filePath("state")));
  EXPECT_TRUE(alert->informativeText().contains("Make the folder writable"));
  alert->accept();
  ASSERT_TRUE(spinUntil([&] { return window().saveAlert() == nullptr; }));
  // Later failures are saved again every second, without asking the user again.
  model().setSaveProblem(std::nullopt);
  model().setSaveProblem(std::string("No space left on device"));
  QCoreApplication::processEvents();
  EXPECT_EQ(window().saveAlert(), nullptr);
}

// A settings file made read-only: the alert says so in Korvane's words, and its advice
// is about that file, not a folder or a disk.
TEST_F(MainWindowTest, AReadOnlySettingsFileIsShownInKorvanesWordsWithAdviceAboutTheFile) {
  const QString file = dir.filePath("prefs.ini");
  preferences->setValue(Preferences::logCapacityKey, 500);
  ASSERT_TRUE(preferences->sync());
  ReadOnlyFile readOnly(file);
  ASSERT_TRUE(readOnly.made());
  open();
  model().setLogCapacity(600);
  ASSERT_TRUE(spinUntil([&] { return window().saveAlert() && window().saveAlert()->isVisible(); }));
  QMessageBox* alert = window().saveAlert();
  EXPECT_EQ(alert->text(), QStringLiteral("Korvane can't save its settings in \u201C%1\u201D: \u201Cprefs.ini\u201D is "
                                          "read-only.")
                               .arg(dir.path()));
  EXPECT_EQ(alert->informativeText(),
            QStringLiteral("Korvane works as usual and saves as soon as it can. Make \u201C%1\u201D writable again "
                           "(its permissions, e.g. chmod u+w).")
                .arg(file));
  alert->accept();
}

// A settings file that can't be written for what it is (a folder in its place, a link to
// a folder that doesn't exist): the alert names the file and says what to do about it.
TEST_F(MainWindowTest, ASettingsFileThatIsAFolderOrABrokenLinkGetsAdviceAboutThatFile) {
  const QString file = dir.filePath("prefs.ini");
  const QString missing = dir.filePath("gone/prefs.ini");
  struct Case {
    const char* what;
    std::function<bool()> make;
    QString problem;
    QString advice;
  };
  const Case cases[] = {
      {"a folder", [&] { return QDir().mkdir(file); },
       QStringLiteral("\u201Cprefs.ini\u201D isn't an ordinary file; move it away and Korvane writes a new one"),
       QStringLiteral("Korvane works as usual and saves as soon as it can. \u201C%1\u201D is a folder: move or rename "
                      "it, and Korvane writes its file in its place.")
           .arg(file)},
      {"a broken link", [&] { return QFile::link(missing, file); },
       QStringLiteral("\u201Cprefs.ini\u201D is a link to \u201C%1\u201D, in a folder that doesn't exist").arg(missing),
       QStringLiteral("Korvane works as usual and saves as soon as it can. \u201C%1\u201D is a link to "
                      "\u201C%2\u201D, whose folder doesn't exist: create that folder, or remove the link and "
                      "Korvane writes its file in its place.")
           .arg(file, missing)},
  };
  int logCapacity = 600;
  for (const Case& c : cases) {
    ASSERT_TRUE(c.make()) << c.what;
    app.reset();  // the alert shows once a run: each case is a run of its own
    open();
    model().setLogCapacity(++logCapacity);
    ASSERT_TRUE(spinUntil([&] { return window().saveAlert() && window().saveAlert()->isVisible(); })) << c.what;
    QMessageBox* alert = window().saveAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("Korvane can't save its settings in \u201C%1\u201D: %2.").arg(dir.path(), c.problem))
        << c.what;
    EXPECT_EQ(alert->informativeText(), c.advice) << c.what;
    alert->accept();
    ASSERT_TRUE(spinUntil([&] { return window().saveAlert() == nullptr; })) << c.what;
    ASSERT_TRUE(QDir().rmdir(file) || QFile::remove(file)) << c.what;
    EXPECT_TRUE(preferences->sync()) << c.what;  // saved again once the file is fine
    ASSERT_TRUE(QFile::remove(file)) << c.what;
  }
}

}  // namespace
}  // namespace korvane::testing
