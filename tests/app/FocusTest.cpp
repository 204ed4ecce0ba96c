// Keyboard focus on every screen, measured on rendered pixels: Tab reaches the controls in
// each page's reading order, and each control it reaches shows its focus, in light and dark.
#include "tests/app/AppFixture.h"
#include "tests/monitor/TrafficDriver.h"

#include "app/ModePicker.h"
#include "components/FocusRing.h"
#include "components/Theme.h"
#include "menubar/MenuBarWindow.h"
#include "model/Preferences.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QToolBar>

#include <algorithm>

namespace korvane::testing {
namespace {

// A control as a reader names it: its accessible name, else its title, else its class.
QString describe(QWidget* widget) {
  if (!widget) return QStringLiteral("(none)");
  if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
  // A field's name is its label's (its buddy).
  for (const QLabel* label : widget->window()->findChildren<QLabel*>())
    if (label->buddy() == widget) return label->text();
  if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      accessible && !accessible->text(QAccessible::Name).isEmpty())
    return accessible->text(QAccessible::Name);
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
    return button->text();
  QString name = QString::fromLatin1(widget->metaObject()->className()).remove(QStringLiteral("korvane::"));
  if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
  return name;
}

struct FocusTest : LaunchedAppFixture {
  // Each control Tab stops at until the focus comes back where it started, with how many
  // pixels in and around it differ by 3:1 or more between the control with the focus and
  // without.
  struct Stop {
    QWidget* widget;
    int strongPixels;
  };
  std::vector<Stop> tabThrough(QWidget* window) {
    std::vector<Stop> stops;
    const QWidget* start = QApplication::focusWidget();
    for (int step = 0; step < 200; ++step) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
      QCoreApplication::processEvents();
      QWidget* focused = QApplication::focusWidget();
      if (!focused || focused == start || (!stops.empty() && focused == stops.front().widget)) break;
      // Where it stands now (a page may have scrolled to show it), with a few pixels
      // around it: a field's ring lies on the frame around it.
      const QRect rect = QRect(focused->mapTo(window, QPoint(0, 0)), focused->size())
                             .adjusted(-6, -6, 6, 6)
                             .intersected(window->rect());
      const QImage with = window->grab(rect).toImage();
      focused->clearFocus();
      QCoreApplication::processEvents();
      const QImage without = window->grab(rect).toImage();
      focused->setFocus(Qt::TabFocusReason);
      QCoreApplication::processEvents();
      int strong = 0;
      for (int y = 0; y < with.height() && y < without.height(); ++y)
        for (int x = 0; x < with.width() && x < without.width(); ++x)
          if (theme::contrast(QColor(with.pixel(x, y)), QColor(without.pixel(x, y))) >= 3.0) ++strong;
      stops.push_back({focused, strong});
    }
    return stops;
  }
};

// Tab from the window's first control (the sidebar toggle) round to it again, in the
// window's current mode.
std::vector<FocusTest::Stop> tabRound(FocusTest& test, AppMode mode) {
  // Large enough that every control shows whole, its ring all around it.
  test.window().resize(1400, 1000);
  test.model().setMode(mode);
  processEventsFor(30);
  test.window().activateWindow();
  test.window().sidebarToggle()->setFocus(Qt::TabFocusReason);
  return test.tabThrough(&test.window());
}

// Every control Tab reaches shows it has the focus: at least a line of pixels all around
// it changes by 3:1 or more (the ring is two pixels wide; edges and rounded corners lose
// some). The piano keyboard, which the letter keys play, shows it twice as strongly.
TEST_F(FocusTest, EveryControlTabReachesShowsItsFocusInBothAppearances) {
  model().setSendChannel(2);  // both channel buttons enabled
  routeFirstInputToFirstOutput();
  for (const char* appearance : {"light", "dark"}) {
    preferences->setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    for (AppMode mode : allAppModes) {
      const std::vector<Stop> stops = tabRound(*this, mode);
      EXPECT_GT(stops.size(), 4u);
      for (const Stop& stop : stops) {
        const QSize size = stop.widget->size();
        const int around = 2 * (size.width() + size.height());
        const bool isKeyboard = stop.widget->objectName() == QLatin1String("pianoKeyboard");
        EXPECT_GE(stop.strongPixels, isKeyboard ? 2 * around : std::max(40, around / 4))
            << appearance << ", " << rawValue(mode) << ": " << describe(stop.widget).toStdString();
      }
    }
  }
}

// Tab reads the window as a reader does: the toolbar, then the sidebar, the page and the
// inspector, each from the top; on the Send page, the controls as they stand.
TEST_F(FocusTest, TabFollowsEachPagesReadingOrder) {
  model().setSendChannel(2);
  for (AppMode mode : allAppModes) {
    SCOPED_TRACE(rawValue(mode));
    auto column = [this](const QWidget* widget) {
      if (window().findChild<QToolBar*>()->isAncestorOf(widget)) return 0;
      if (window().sidebarPane()->isAncestorOf(widget)) return 1;
      if (window().detailPane()->isAncestorOf(widget)) return 2;
      if (window().inspectorPane()->isAncestorOf(widget)) return 3;
      return 4;
    };
    const std::vector<Stop> stops = tabRound(*this, mode);
    QStringList names;
    for (std::size_t i = 0; i < stops.size(); ++i) {
      names << describe(stops[i].widget);
      if (i > 0) {
        EXPECT_LE(column(stops[i - 1].widget), column(stops[i].widget))
            << describe(stops[i - 1].widget).toStdString() << " before " << describe(stops[i].widget).toStdString();
      }
    }
    if (mode != AppMode::send) continue;
    // The page from the channel to Send CC, a pad by its name (before its notes), each card whole.
    QStringList page;
    for (const QString& name : names) page << name.section(QStringLiteral(", "), 0, 0);
    page = page.mid(page.indexOf(QStringLiteral("Decrement")));
    EXPECT_EQ(page.join(", ").toStdString(),
              "Decrement, Increment, Octave down (Z), Octave up (X), Velocity, Note length, Play, Latch, Keyboard, "
              "Edit, C major, A minor, F major, G major, Kick, Snare, Closed hat, Middle C, "
              "Decrement, Increment, Brightness, Controller value, Send while dragging, Send CC 74");
  }
}

// A change of appearance leaves the keyboard focus where it was, on every control Tab
// reaches in every mode: Shift+Ctrl+D typed there, and again back, the control still has
// the focus (so its ring, and the next key, are where they were).
TEST_F(FocusTest, TheFocusStaysWhereItWasThroughAnAppearanceSwitch) {
  model().setSendChannel(2);
  routeFirstInputToFirstOutput();
  // A message in the log, selected: the inspector shows its details and raw bytes.
  monitor::testing::TrafficDriver traffic(model(), sim);
  traffic.deliver(keyboard, {{monitor::testing::TrafficDriver::voice(0x90, 60, 100)}});
  traffic.tick();
  ASSERT_GT(model().log().size(), 0u);
  model().setSelectedEntryID(model().log()[model().log().size() - 1].id);
  window().resize(1400, 1000);
  window().activateWindow();
  const bool startedDark = app->appearance().isDarkAppearance();
  for (AppMode mode : allAppModes) {
    model().setMode(mode);
    processEventsFor(30);
    QWidget* first = window().modePicker()->control()->segment(mode);
    QStringList lost;
    int stops = 0;
    // Each stop reached afresh from the picker, so a stop that lost the focus doesn't hide the next.
    for (int stop = 1; stop < 100; ++stop) {
      first->setFocus(Qt::TabFocusReason);
      for (int step = 0; step < stop && QApplication::focusWidget(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
      }
      const QPointer<QWidget> focused = QApplication::focusWidget();
      if (!focused || focused == first) break;
      ++stops;
      const QString name = describe(focused);
      for (int flip = 0; flip < 2; ++flip) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window(), Qt::Key_D,
                        Qt::ShiftModifier | Qt::ControlModifier);
        processEventsFor(5);
      }
      if (app->appearance().isDarkAppearance() != startedDark) {
        ADD_FAILURE() << "Shift+Ctrl+D on " << name.toStdString() << " switched the appearance only once";
        return;
      }
      if (focused.isNull() || QApplication::focusWidget() != focused.data())
        lost << name + QStringLiteral(" \u2192 ") + describe(QApplication::focusWidget());
    }
    EXPECT_GT(stops, 4) << rawValue(mode);
    EXPECT_TRUE(lost.isEmpty()) << rawValue(mode) << ": " << lost.join(QStringLiteral("; ")).toStdString();
  }
  // The message's raw bytes, which a click selects in: drawn afresh in the new colours,
  // they keep the focus.
  model().setMode(AppMode::monitor);
  processEventsFor(30);
  auto* raw = window().findChild<QLabel*>(QStringLiteral("rawBytes"));
  ASSERT_TRUE(raw && raw->isVisible());
  QTest::mouseClick(raw, Qt::LeftButton, {}, raw->rect().center());
  ASSERT_EQ(QApplication::focusWidget(), raw);
  QTest::keyClick(raw, Qt::Key_D, Qt::ShiftModifier | Qt::ControlModifier);
  processEventsFor(5);
  ASSERT_TRUE(QApplication::focusWidget());
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "rawBytes");
}

// The settings and the tray window: each control shows its focus, and Tab reads the
// settings down their rows (its controls were made before the rows that hold them).
TEST_F(FocusTest, TheSettingsAndTheTrayWindowShowFocusInReadingOrder) {
  for (const char* appearance : {"light", "dark"}) {
    preferences->setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    app->openSettingsWindow();
    QWidget* settings = app->settingsWindowIfOpen();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    processEventsFor(50);
    if (QWidget* focused = settings->focusWidget()) focused->clearFocus();
    QStringList names;
    for (const Stop& stop : tabThrough(settings)) {
      names << describe(stop.widget);
      EXPECT_GE(stop.strongPixels, std::max(40, (stop.widget->width() + stop.widget->height()) / 2))
          << appearance << ", settings: " << describe(stop.widget).toStdString();
    }
    // The two names of middle C are one stop (the arrow keys move between them).
    EXPECT_EQ(names.join(", ").toStdString(),
              "Appearance, Show in system tray, C3, Log keeps, Input (other apps send here), "
              "Output (other apps listen here)")
        << appearance;
    settings->close();

    menubar::MenuBarWindow& tray = app->menuBarWindow();
    tray.popUp(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tray));
    const std::vector<Stop> stops = tabThrough(&tray);
    EXPECT_GE(stops.size(), 8u);
    for (const Stop& stop : stops)
      EXPECT_GE(stop.strongPixels, std::max(40, (stop.widget->width() + stop.widget->height()) / 2))
          << appearance << ", tray window: " << describe(stop.widget).toStdString();
    tray.dismiss();
  }
}

}  // namespace
}  // namespace korvane::testing
