// Keyboard focus on every screen, measured on rendered pixels: Tab reaches the controls in
// each page's reading order, and each control it reaches shows its focus, in light and dark.
#include "tests/app/AppFixture.h"

#include "app/ModePicker.h"
#include "menubar/MenuBarWindow.h"
#include "menubar/MiniMonitor.h"
#include "model/Preferences.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QToolBar>
#include <QImage>
#include <QLabel>

#include <cmath>

namespace korvane::testing {
namespace {

double luminance(QRgb colour) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}
double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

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
  // Presses Tab until the focus comes back where it started; each stop after the start, with how many
  // pixels of the control changed by 3:1 or more as the focus arrived.
  struct Stop {
    QWidget* widget;
    QRect rect;  // in the window
    int strongPixels;
    int perimeter;
  };
  std::vector<Stop> tabThrough(QWidget* window) {
    std::vector<Stop> stops;
    const QWidget* start = QApplication::focusWidget();
    for (int step = 0; step < 200; ++step) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
      QCoreApplication::processEvents();
      QWidget* focused = QApplication::focusWidget();
      if (!focused || focused == start || (!stops.empty() && focused == stops.front().widget)) break;
      // The control with the focus and without, where it stands now (a page may have
      // scrolled to show it).
      // With a few pixels around it: a field's ring lies on the frame around it.
      const QRect rect = QRect(focused->mapTo(window, QPoint(0, 0)), focused->size())
                             .adjusted(-6, -6, 6, 6)
                             .intersected(window->rect());
      const QImage with = window->grab(rect).toImage();
      focused->clearFocus();
      QCoreApplication::processEvents();
      const QImage without = window->grab(rect).toImage();
      focused->setFocus(Qt::TabFocusReason);
      QCoreApplication::processEvents();
      if (qEnvironmentVariableIsSet("FOCUS_DUMP")) {
        static int n = 0;
        with.save(QStringLiteral("/tmp/x/f%1-with.png").arg(n));
        without.save(QStringLiteral("/tmp/x/f%1-without.png").arg(n++));
      }
      int strong = 0;
      for (int y = 0; y < with.height() && y < without.height(); ++y)
        for (int x = 0; x < with.width() && x < without.width(); ++x)
          if (contrast(with.pixel(x, y), without.pixel(x, y)) >= 3.0) ++strong;
      stops.push_back({focused, rect, strong, 2 * (rect.width() + rect.height())});
    }
    return stops;
  }
};

// Tab from the mode picker round to it again, in the window's current mode.
std::vector<FocusTest::Stop> tabRound(FocusTest& test, AppMode mode) {
  // Large enough that every control shows whole, its ring all around it.
  test.window().resize(1400, 1000);
  test.model().setMode(mode);
  processEventsFor(30);
  test.window().activateWindow();
  test.window().modePicker()->control()->segment(mode)->setFocus(Qt::TabFocusReason);
  return test.tabThrough(&test.window());
}

// Every control Tab reaches shows it has the focus: at least a line of pixels all around
// it changes by 3:1 or more (the ring is two pixels wide; edges and rounded corners lose
// some). The piano keyboard, which the letter keys play, shows it twice as strongly.
TEST_F(FocusTest, EveryControlTabReachesShowsItsFocusInBothAppearances) {
  model().setSendChannel(2);  // both channel buttons enabled
  const EndpointInfo& input = model().inputs().front();
  const EndpointInfo& output = model().outputs().front();
  Route route;
  route.id = QUuid::createUuid();
  route.input = PortRef{input.uniqueID, input.name};
  route.output = PortRef{output.uniqueID, output.name};
  model().setRoutes({route});
  model().setSelectedRouteID(route.id);
  for (const char* appearance : {"light", "dark"}) {
    preferences->setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    for (AppMode mode : allAppModes) {
      const std::vector<Stop> stops = tabRound(*this, mode);
      EXPECT_GT(stops.size(), 4u);
      for (const Stop& stop : stops) {
        const QSize size = stop.widget->size();
        const int around = 2 * (size.width() + size.height());
        const bool keyboard = stop.widget->objectName() == QLatin1String("pianoKeyboard");
        EXPECT_GE(stop.strongPixels, keyboard ? 2 * around : std::max(40, around / 4))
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
    // The page, from the channel to Send CC; the pads by name.
    const QStringList page{"Decrement", "Increment", "Octave down (Z)", "Octave up (X)", "Velocity", "Note length",
                           "Play", "Latch", "Keyboard, C3 to C5", "Edit"};
    const qsizetype first = names.indexOf(QStringLiteral("Decrement"));
    ASSERT_GE(first, 0) << names.join(", ").toStdString();
    EXPECT_EQ(names.mid(first, page.size()), page) << names.join(", ").toStdString();
    const qsizetype pads = first + page.size();
    for (qsizetype i = pads; i < pads + 8; ++i) EXPECT_TRUE(names.value(i).contains(", ")) << names.value(i).toStdString();
    EXPECT_EQ(names.value(pads + 8), "Decrement") << names.join(", ").toStdString();
    EXPECT_EQ(names.value(pads + 9), "Increment");
    EXPECT_EQ(names.value(pads + 11), "Controller value");
    EXPECT_EQ(names.value(pads + 12), "Send while dragging");
    EXPECT_TRUE(names.value(pads + 13).startsWith("Send CC")) << names.value(pads + 13).toStdString();
  }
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
    EXPECT_EQ(names.join(", ").toStdString(), "Appearance, Show in system tray, C3, Log keeps, Input (other apps send here), "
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
