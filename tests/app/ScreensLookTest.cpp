// How the screens come out on screen, measured on rendered pixels: prominent buttons,
// the tray window's layout, the contrast of every text in both appearances, selected
// rows, and the controller menu's arrow.
#include "tests/app/AppFixture.h"

#include "app/StatusBar.h"
#include "components/Colors.h"
#include "components/EmptyState.h"
#include "components/SectionCaption.h"
#include "components/Theme.h"
#include "menubar/MenuBarWindow.h"
#include "model/Preferences.h"
#include "send/ControlBox.h"
#include "send/ControlChangeCard.h"
#include "send/SendView.h"
#include "send/SendWidgets.h"
#include "send/PianoKeyboard.h"
#include "menubar/MiniMonitor.h"
#include "menubar/SettingsForm.h"
#include "routing/PresetManager.h"
#include "routing/RoutingView.h"
#include "monitor/MonitorView.h"
#include "monitor/LogTableView.h"
#include "tests/app/DrawnTexts.h"
#include "tests/monitor/TrafficDriver.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <cmath>
#include <map>
#include <set>
#include <QListWidget>
#include <QTableView>
#include <mutex>

namespace korvane::testing {
namespace {

// Collects the warnings written while it is installed.
class WarningCatcher {
 public:
  WarningCatcher() {
    std::lock_guard lock(mutex_);
    caught_.clear();
    previous_ = qInstallMessageHandler(&WarningCatcher::handle);
  }
  ~WarningCatcher() { qInstallMessageHandler(previous_); }
  QStringList caught() const {
    std::lock_guard lock(mutex_);
    return caught_;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // The offscreen platform's own notes about what it can't do are no fault of ours.
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith("This plugin does not support")) return;
    std::lock_guard lock(mutex_);
    caught_ << message;
  }
  static inline std::mutex mutex_;
  static inline QStringList caught_;
  QtMessageHandler previous_ = nullptr;
};

// Adds a preset "Other" to the model, for a pick the tray window asks about while the
// routes have unsaved changes.
RoutePreset addAnotherPreset(AppModel& model) {
  RoutePreset other{QUuid::createUuid(), "Other", {}};
  PresetList presets = model.presets();
  presets.push_back(other);
  model.setPresets(presets);
  return other;
}

struct ScreensLookTest : LaunchedAppFixture {
  send::SendView& sendView() { return showPage<send::SendView>(AppMode::send); }
};

TEST_F(ScreensLookTest, TheTrayWindowLaysOutWithoutWarnings) {
  const WarningCatcher warnings;
  menubar::MenuBarWindow& tray = app->menuBarWindow();
  tray.popUp(QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
  // The banner comes and goes with a pick that needs confirming.
  const RoutePreset other = addAnotherPreset(model());
  Route route;
  route.id = QUuid::createUuid();
  route.input = {1001, "Keyboard"};
  route.output = {2001, "Synth"};
  model().setRoutes({route});
  tray.pickPreset(other.id);
  ASSERT_TRUE(spinUntil([&] { return tray.banner()->isVisible(); }));
  tray.cancelSwitch();
  ASSERT_TRUE(spinUntil([&] { return !tray.banner()->isVisible(); }));
  processEventsFor(50);
  EXPECT_TRUE(warnings.caught().isEmpty()) << warnings.caught().join('\n').toStdString();
}

// "Play C4" in the tray window and "Send CC 74" on the Send screen: the full accent colour
// while they work, a paler one only while disabled.
TEST_F(ScreensLookTest, ProminentButtonsAreFullAccentWhileEnabled) {
  model().setSendDestinationID(2001);
  menubar::MenuBarWindow& tray = app->menuBarWindow();
  tray.popUp(QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
  QPushButton* play = tray.playButton();
  ASSERT_TRUE(play->isEnabled());
  send::ProminentButton* sendCC = sendView().controlChangeCard()->sendButton();
  ASSERT_TRUE(sendCC->isEnabled());
  // Beside the title, inside the rounded ends.
  auto fill = [](QWidget* button) {
    const QImage image = button->grab().toImage();
    return image.pixelColor(QPoint(button->height() / 2, button->height() / 2) * image.devicePixelRatio());
  };
  EXPECT_EQ(fill(play).rgb(), accentColor().rgb());
  EXPECT_EQ(fill(sendCC).rgb(), accentColor().rgb());

  model().setSendDestinationID(std::nullopt);
  QCoreApplication::processEvents();
  ASSERT_FALSE(play->isEnabled());
  ASSERT_FALSE(sendCC->isEnabled());
  for (QWidget* button : {static_cast<QWidget*>(play), static_cast<QWidget*>(sendCC)})
    EXPECT_GT(fill(button).lightness(), accentColor().lightness());
}

// The style draws the menu arrow in the button's bottom right corner; the title keeps
// clear of the columns it takes.
TEST_F(ScreensLookTest, TheControllerMenusArrowLeavesTheTitleWhole) {
  QToolButton* menu = sendView().controlChangeCard()->controllerMenu();
  ASSERT_EQ(menu->text(), "Brightness");
  const QImage titled = menu->grab().toImage();
  menu->setText(QString());
  const QImage bare = menu->grab().toImage();
  menu->setText("Brightness");
  ASSERT_EQ(titled.size(), bare.size());
  ASSERT_NE(titled, bare);  // the title is drawn
  const int arrowColumns =
      menu->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, menu) * int(titled.devicePixelRatio());
  for (int x = titled.width() - arrowColumns; x < titled.width(); ++x)
    for (int y = 0; y < titled.height(); ++y)
      ASSERT_EQ(titled.pixel(x, y), bare.pixel(x, y)) << "title drawn at column " << x << " of " << titled.width();
}

// A few texts of each tone, rendered in both appearances: secondary and tertiary text
// (the keyboard hint) read at 4.5:1 or better on what they are drawn on.
TEST_F(ScreensLookTest, SecondaryAndTertiaryTextsReadInBothAppearances) {
  model().setSendDestinationID(2001);
  send::SendView& view = sendView();
  window().resize(1480, 900);
  processEventsFor(50);
  QWidget* hint = view.findChild<QWidget*>("keyboardHint");
  ASSERT_NE(hint, nullptr);
  send::ControlBox* box = view.controlBoxes().front();
  QLabel* boxTitle = nullptr;
  for (QLabel* label : box->findChildren<QLabel*>())
    if (label->text() == box->title()) boxTitle = label;
  ASSERT_NE(boxTitle, nullptr);
  auto* caption = window().sidebarPane()->findChild<SectionCaption*>();
  ASSERT_NE(caption, nullptr);
  QLabel* emptyDescription = nullptr;
  for (auto* state : window().inspectorPane()->findChildren<EmptyState*>())
    for (QLabel* label : state->findChildren<QLabel*>())
      if (state->isVisible() && label->text() == state->description()) emptyDescription = label;
  ASSERT_NE(emptyDescription, nullptr);
  StatusBar* bar = window().statusBarView();

  struct Text {
    const char* name;
    QWidget* widget;
    QRect part;  // within the widget; empty: all of it
    double least;
  };
  const std::vector<Text> texts{
      {"keyboard hint (tertiary)", hint, {}, 4.5},
      {"control box title", boxTitle, {}, 4.5},
      {"section caption", caption, {}, 4.5},
      {"empty inspector's description", emptyDescription, {}, 4.5},
      // "Middle C = C4" at the bar's trailing end.
      {"status bar", bar, QRect(bar->width() * 3 / 4, 0, bar->width() / 4, bar->height()), 4.5},
  };
  for (const char* appearance : {"light", "dark"}) {
    preferences->setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    processEventsFor(50);
    ASSERT_EQ(theme::isDark(), QLatin1String(appearance) == QLatin1String("dark"));
    const QImage image = window().grab().toImage();
    const double scale = image.devicePixelRatio();
    for (const Text& text : texts) {
      const QRect part = text.part.isEmpty() ? text.widget->rect() : text.part;
      const QRect drawn(text.widget->mapTo(&window(), part.topLeft()) * scale, part.size() * scale);
      EXPECT_GE(drawnContrast(image, drawn), text.least) << appearance << ": " << text.name;
    }
  }
}

// ---- Every text of every screen, measured on the pixels shown ----

// The app with traffic to show: a keyboard whose messages go through routes to the synth
// and to a loopback port, and a route that would feed the loopback port back into itself.
struct ScreensContrastTest : AppFixture {
  midi::ObjectRef keys = sim.addDeviceSource("Keystation", "com.example.usbmidi", 1003);
  midi::SimulatedMIDIServices::LoopbackBus bus = sim.addLoopbackBus("Midi Through Port-0");
  Route toSynth, toBus, loop;

  void SetUp() override {
    start();
    app->launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().resize(1480, 900);
    auto route = [this](midi::ObjectRef input, PortRef output) {
      Route made;
      made.id = QUuid::createUuid();
      made.input = {sim.uniqueIDOf(input), sim.nameOf(input)};
      made.output = output;
      return made;
    };
    toSynth = route(keys, {2001, "Synth"});
    toSynth.channelOut = 2;
    toSynth.transpose = 12;
    toSynth.velocityScale = 80;
    toBus = route(keys, {sim.uniqueIDOf(bus.destination), sim.nameOf(bus.destination)});
    loop = route(bus.source, {sim.uniqueIDOf(bus.destination), sim.nameOf(bus.destination)});
    // Not the preset's routes: the status bar says there are unsaved changes.
    model().setRoutes({toSynth, toBus, loop});
    model().setSelectedRouteID(toSynth.id);
    model().tick();
    monitor::testing::TrafficDriver traffic(model(), sim);
    using D = monitor::testing::TrafficDriver;
    traffic.deliver(keys, {{D::voice(0x90, 60, 100)}, {D::voice(0x80, 60, 0)}, {D::voice(0xB0, 74, 90)},
                           {D::voice(0xC0, 5, 0)}, {D::voice(0xE0, 0, 80)}, {D::voice(0xD0, 40, 0)},
                           {0x30047E7Fu, 0x06010000u}, {D::system(0xF8)}, {D::voice(0xB0, 7, 100)}});
    traffic.tick();
    sim.deliverPending();
    traffic.tick();
    model().setSendDestinationID(2001);
    model().playNotes({60, 64});
    model().sendCC();
    model().tick();
  }

  std::int64_t lastEntryOf(MessageKind kind) {
    const auto& log = model().log();
    for (std::size_t i = log.size(); i-- > 0;)
      if (log[i].kind == kind) return log[i].id;
    ADD_FAILURE() << "no entry of that kind";
    return 0;
  }

  // Each text of `shown` that reads below 4.5:1 (3:1 when large) in the current
  // appearance, as "where: “text” 2.04:1".
  static QStringList faintTexts(QWidget& shown, const QString& where) {
    QStringList faint;
    for (const MeasuredText& text : measuredTexts(shown))
      if (text.ratio < (text.drawn.large ? 3.0 : 4.5))
        faint << QStringLiteral("%1: \u201C%2\u201D %3:1").arg(where, text.drawn.text).arg(text.ratio, 0, 'f', 2);
    return faint;
  }

  // Shows each appearance in turn and gathers what `look` finds faint in it.
  QStringList inBothAppearances(const std::function<QStringList(const QString&)>& look) {
    QStringList faint;
    for (const QString& appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
      preferences->setValue(Preferences::appearanceKey, appearance);
      processEventsFor(400);  // lights and fades settle
      faint << look(appearance);
    }
    return faint;
  }
};

TEST_F(ScreensContrastTest, EveryTextOfTheMonitorReads) {
  model().setMode(AppMode::monitor);
  model().setSelectedEntryID(lastEntryOf(MessageKind::controlChange));
  QStringList faint = inBothAppearances([&](const QString& appearance) {
    return faintTexts(window(), "Monitor, " + appearance);
  });
  // Paused, with messages dropped: the status bar's orange texts.
  model().setMonitorPaused(true);
  model().setDroppedMessages(3);
  faint << inBothAppearances([&](const QString& appearance) {
    return faintTexts(window(), "Monitor paused, " + appearance);
  });
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

TEST_F(ScreensContrastTest, EveryTextOfTheSendScreenReads) {
  model().setMode(AppMode::send);
  QCoreApplication::processEvents();
  auto& view = *static_cast<send::SendView*>(window().currentModeDetail());
  // One key lit by a note played here, one by a note coming in.
  model().setLatch(true);
  model().playNotes({60});
  model().setIncomingNotes({{48, 100}});
  QStringList faint = inBothAppearances([&](const QString& appearance) {
    QStringList found = faintTexts(window(), "Send, " + appearance);
    // The keys at rest are drawn once into a picture the recorder can't read: their names are
    // measured on the keys, at the bottom where they are written.
    send::PianoKeyboard* piano = view.keyboard();
    const QImage image = piano->grab().toImage();
    const double scale = image.devicePixelRatio();
    const int nameHeight = QFontMetrics(theme::font(theme::TextStyle::caption2, QFont::DemiBold)).height();
    int named = 0;
    for (const auto& key : piano->keys().white) {
      if (key.note % 12 != 0) continue;
      ++named;
      const QRectF name(key.rect.left() + 2, key.rect.bottom() - 8 - nameHeight, key.rect.width() - 4, nameHeight);
      const double ratio = drawnContrast(image, QRect((name.topLeft() * scale).toPoint(), (name.size() * scale).toSize()));
      if (ratio < 4.5)
        found << QStringLiteral("Send, %1: key %2's name %3:1").arg(appearance).arg(key.note).arg(ratio, 0, 'f', 2);
    }
    EXPECT_GE(named, 2);
    return found;
  });
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

TEST_F(ScreensContrastTest, EveryTextOfTheRoutingScreenReads) {
  model().setMode(AppMode::routing);
  QStringList faint = inBothAppearances([&](const QString& appearance) {
    return faintTexts(window(), "Routing, " + appearance);
  });
  model().setRoutingBypassed(true);
  faint << inBothAppearances([&](const QString& appearance) {
    return faintTexts(window(), "Routing bypassed, " + appearance);
  });
  model().setRoutingBypassed(false);
  auto& view = *static_cast<routing::RoutingView*>(window().currentModeDetail());
  view.showPresetManager();
  routing::PresetManager* manager = view.presetManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(manager));
  faint << inBothAppearances([&](const QString& appearance) {
    return faintTexts(*manager, "Preset manager, " + appearance);
  });
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

TEST_F(ScreensContrastTest, EveryTextOfTheSmallWindowsReads) {
  menubar::MenuBarWindow& tray = app->menuBarWindow();
  tray.popUp(QPoint(40, 40));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tray));
  // The banner that asks before a switch drops the unsaved changes.
  tray.pickPreset(addAnotherPreset(model()).id);
  ASSERT_TRUE(spinUntil([&] { return tray.banner()->isVisible(); }));
  app->openMiniMonitor();
  menubar::MiniMonitor* mini = app->miniMonitorIfOpen();
  ASSERT_NE(mini, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mini));
  app->openSettingsWindow();
  menubar::SettingsForm* settings = app->settingsWindowIfOpen();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
  const QStringList faint = inBothAppearances([&](const QString& appearance) {
    return faintTexts(tray, "Tray window, " + appearance) + faintTexts(*mini, "Mini Monitor, " + appearance) +
           faintTexts(*settings, "Settings, " + appearance);
  });
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

// Every list that selects draws its selected row alike: the title at 4.5:1 or better on
// the highlight, the second line at 3:1 or better, in both appearances.
TEST_F(ScreensContrastTest, SelectedRowsReadInEveryList) {
  struct SelectedRow {
    QString list;
    AppMode mode;
    std::function<QWidget*()> window;  // the window that shows the list
    std::function<QRect()> row;        // the selected row, in that window
    int lines;
  };
  auto listRow = [](QListWidget* list) {
    return [list] {
      const QRect row = list->visualItemRect(list->currentItem());
      return QRect(list->viewport()->mapTo(list->window(), row.topLeft()), row.size());
    };
  };
  auto findList = [this](const char* name) { return window().findChild<QListWidget*>(name); };
  model().setMode(AppMode::monitor);
  model().setSelectedEntryID(lastEntryOf(MessageKind::controlChange));
  QCoreApplication::processEvents();
  auto* monitorView = static_cast<monitor::MonitorView*>(window().currentModeDetail());
  QTableView* log = monitorView->table();
  model().setMode(AppMode::routing);
  QCoreApplication::processEvents();
  auto& routingView = *static_cast<routing::RoutingView*>(window().currentModeDetail());
  routingView.showPresetManager();
  routing::PresetManager* manager = routingView.presetManager();
  ASSERT_NE(manager, nullptr);
  manager->setSelection(model().presets().front().id);
  QListWidget* routes = findList("routeList");
  ASSERT_NE(routes, nullptr);
  model().setMode(AppMode::send);
  QCoreApplication::processEvents();
  QListWidget* destinations = window().sidebarPane()->findChild<QListWidget*>();
  ASSERT_NE(destinations, nullptr);

  const std::vector<SelectedRow> rows{
      {"Monitor log", AppMode::monitor, [this] { return static_cast<QWidget*>(&window()); },
       [log] {
         const QModelIndex current = log->selectionModel()->selectedRows().value(0);
         QRect row = log->visualRect(current);
         row.setLeft(0);
         row.setRight(log->viewport()->width() - 1);
         return QRect(log->viewport()->mapTo(log->window(), row.topLeft()), row.size());
       },
       1},
      {"Send destinations", AppMode::send, [this] { return static_cast<QWidget*>(&window()); }, listRow(destinations), 2},
      {"Routes", AppMode::routing, [this] { return static_cast<QWidget*>(&window()); }, listRow(routes), 2},
      {"Presets", AppMode::routing, [manager] { return static_cast<QWidget*>(manager); }, listRow(manager->list()), 1},
  };
  const QStringList faint = inBothAppearances([&](const QString& appearance) {
    QStringList found;
    for (const SelectedRow& selected : rows) {
      model().setMode(selected.mode);
      processEventsFor(100);
      QWidget* shown = selected.window();
      const QRect row = selected.row();
      std::vector<MeasuredText> texts;
      for (const MeasuredText& text : measuredTexts(*shown))
        if (row.contains(text.drawn.box.center().toPoint())) texts.push_back(text);
      if (texts.empty()) {
        found << QStringLiteral("%1, %2: no text on the selected row").arg(selected.list, appearance);
        continue;
      }
      double titleTop = texts.front().drawn.box.top();
      std::set<int> lines;
      for (const MeasuredText& text : texts) titleTop = std::min(titleTop, text.drawn.box.top());
      for (const MeasuredText& text : texts) {
        const bool title = text.drawn.box.top() < titleTop + 4;
        lines.insert(int(text.drawn.box.top()));
        if (text.ratio < (title ? 4.5 : 3.0))
          found << QStringLiteral("%1, %2: %3 \u201C%4\u201D %5:1")
                       .arg(selected.list, appearance, title ? QStringLiteral("title") : QStringLiteral("second line"),
                            text.drawn.text)
                       .arg(text.ratio, 0, 'f', 2);
      }
      EXPECT_GE(int(lines.size()), selected.lines) << selected.list.toStdString();
    }
    return found;
  });
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

}  // namespace
}  // namespace korvane::testing
