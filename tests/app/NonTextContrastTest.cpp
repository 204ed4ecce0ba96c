// What isn't text reads too, measured on rendered pixels in light and dark: the focus ring
// stands 3:1 clear of both its sides on every control Tab reaches, the matrix cells'
// state symbols stand 3:1 clear of their cells, and so does every other mark that tells a
// state against what is next to it, also while it changes.
#include "tests/app/AppFixture.h"
#include "tests/app/DrawnTexts.h"
#include "tests/monitor/TrafficDriver.h"

#include "app/ModePicker.h"
#include "components/ActivityLight.h"
#include "components/Theme.h"
#include "menubar/MenuBarWindow.h"
#include "routing/MatrixCell.h"
#include "routing/RoutingMatrix.h"

#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>

namespace korvane::testing {
namespace {

// Where a ring crosses one line of pixels, walking in from outside the control: its colours
// and its neighbours on either side.
struct Crossing {
  const char* side;
  QRgb outside, outer, inner, inside;  // the ground, the ring's outer and inner pixel, the fill
  double outward, inward;              // the ring against the ground and against the fill
};

QString hex(QRgb colour) { return QColor::fromRgb(colour).name().toUpper(); }

// The ring is what focus changes: the first run of changed pixels met walking in from each
// side through the middle of what changed. A crossing's outer pixel is the stronger of the
// run's first two against the ground, its inner pixel the stronger of its last two
// against the fill (a ring's antialiased edge may be one pixel of blend).
// How deep a ring with its band reaches in from its first pixel.
constexpr int ringDepth = 8;

bool changedAt(const QImage& with, const QImage& without, int x, int y) {
  const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 24;
}

// The bounds of what focus changes.
QRect touchedRect(const QImage& with, const QImage& without) {
  QRect touched;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x)
      if (changedAt(with, without, x, y)) touched |= QRect(x, y, 1, 1);
  return touched;
}

std::vector<Crossing> ringCrossings(const QImage& with, const QImage& without) {
  auto changed = [&](int x, int y) { return changedAt(with, without, x, y); };
  const QRect touched = touchedRect(with, without);
  std::vector<Crossing> crossings;
  if (touched.isEmpty()) return crossings;
  const QPoint middle = touched.center();
  struct Walk {
    const char* side;
    QPoint start, step;
    int length;
  };
  const Walk walks[] = {{"left", {0, middle.y()}, {1, 0}, with.width()},
                        {"right", {with.width() - 1, middle.y()}, {-1, 0}, with.width()},
                        {"top", {middle.x(), 0}, {0, 1}, with.height()},
                        {"bottom", {middle.x(), with.height() - 1}, {0, -1}, with.height()}};
  for (const Walk& walk : walks) {
    std::vector<QPoint> line;
    for (int i = 0; i < walk.length; ++i) line.push_back(walk.start + walk.step * i);
    auto first = std::find_if(line.begin(), line.end(), [&](QPoint p) { return changed(p.x(), p.y()); });
    if (first == line.begin() || first == line.end()) continue;  // the ring lies on the edge of the window
    // A ring's band may be as dark or light as the fill it parts the ring from, and the ring
    // as its ground: the ring ends where nothing changes any more, a few pixels in.
    auto last = first;
    for (auto at = first; at != line.end() && at - first < ringDepth; ++at)
      if (changed(at->x(), at->y())) last = at + 1;
    if (last == line.end()) continue;
    const std::vector<QPoint> run(first, last);
    Crossing crossing{walk.side, with.pixel(*(first - 1)), 0, 0, with.pixel(*last), 0, 0};
    for (std::size_t i = 0; i < run.size() && i < 2; ++i) {
      const QRgb pixel = with.pixel(run[i]);
      if (const double ratio = contrastRatio(pixel, crossing.outside); ratio > crossing.outward) {
        crossing.outward = ratio;
        crossing.outer = pixel;
      }
      const QRgb inner = with.pixel(run[run.size() - 1 - i]);
      if (const double ratio = contrastRatio(inner, crossing.inside); ratio > crossing.inward) {
        crossing.inward = ratio;
        crossing.inner = inner;
      }
    }
    crossings.push_back(crossing);
  }
  return crossings;
}

struct FocusRingContrastTest : LaunchedAppFixture {
  int ringed = 0;  // the controls whose ring was found crossing at least two sides

  // Tabs round `window` from where its focus is, and notes each crossing of each control's
  // ring that stands less than 3:1 clear of its ground or of its fill.
  QStringList faintRings(QWidget* window, const QString& where) {
    QStringList faint;
    const QWidget* start = QApplication::focusWidget();
    QWidget* first = nullptr;
    for (int step = 0; step < 200; ++step) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
      QCoreApplication::processEvents();
      QWidget* focused = QApplication::focusWidget();
      if (!focused || focused == start || focused == first) break;
      if (!first) first = focused;
      // Around the control, or around the field that rings the line edit within it.
      QImage with, without;
      for (QWidget* around = focused; around && around != window; around = around->parentWidget()) {
        const QRect rect = QRect(around->mapTo(window, QPoint(0, 0)), around->size())
                               .adjusted(-8, -8, 8, 8)
                               .intersected(window->rect());
        with = window->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
        focused->clearFocus();
        QCoreApplication::processEvents();
        without = window->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
        focused->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QRect touched = touchedRect(with, without);
        if (touched.isEmpty() || with.rect().adjusted(1, 1, -1, -1).contains(touched)) break;
      }
      QString name = focused->accessibleName();
      if (name.isEmpty()) name = QString::fromLatin1(focused->metaObject()->className());
      const std::vector<Crossing> crossings = ringCrossings(with, without);
      if (crossings.size() >= 2) ++ringed;
      for (const Crossing& crossing : crossings)
        if (crossing.outward < 3.0 || crossing.inward < 3.0)
          faint << QStringLiteral("%1, %2 (%3): ring %4 on %5 %6:1, %7 on %8 %9:1")
                       .arg(where, name, QString::fromLatin1(crossing.side), hex(crossing.outer), hex(crossing.outside))
                       .arg(crossing.outward, 0, 'f', 2)
                       .arg(hex(crossing.inner), hex(crossing.inside))
                       .arg(crossing.inward, 0, 'f', 2);
    }
    return faint;
  }
};

// Every control's ring, filled and selected ones too (a prominent button, the selected
// destination, a selected matrix cell), stands 3:1 clear of the ground outside it and of
// the fill inside it.
TEST_F(FocusRingContrastTest, EveryFocusRingStandsClearOfBothItsSidesInBothAppearances) {
  model().setSendChannel(2);
  model().setSendDestinationID(2001);
  routeFirstInputToFirstOutput();
  QStringList faint;
  for (const char* appearance : {"light", "dark"}) {
    preferences->setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    for (AppMode mode : allAppModes) {
      window().resize(1400, 1000);
      model().setMode(mode);
      processEventsFor(30);
      window().activateWindow();
      window().modePicker()->control()->segment(mode)->setFocus(Qt::TabFocusReason);
      faint << faintRings(&window(), QStringLiteral("%1, %2").arg(QString::fromLatin1(appearance),
                                                                   QString::fromUtf8(rawValue(mode).data(), qsizetype(rawValue(mode).size()))));
    }
    app->openSettingsWindow();
    QWidget* settings = app->settingsWindowIfOpen();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    processEventsFor(50);
    if (QWidget* focused = settings->focusWidget()) focused->clearFocus();
    faint << faintRings(settings, QStringLiteral("%1, settings").arg(QString::fromLatin1(appearance)));
    settings->close();
    menubar::MenuBarWindow& tray = app->menuBarWindow();
    tray.popUp(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tray));
    faint << faintRings(&tray, QStringLiteral("%1, tray window").arg(QString::fromLatin1(appearance)));
    tray.dismiss();
  }
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
  EXPECT_GT(ringed, 100);
}

// ---- The matrix cells' state symbols ----

struct MatrixSymbolsTest : AppFixture {
  midi::ObjectRef keys = sim.addDeviceSource("Keystation", "com.example.usbmidi", 1003);
  midi::SimulatedMIDIServices::LoopbackBus bus = sim.addLoopbackBus("Midi Through Port-0");

  void SetUp() override {
    start();
    app->launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().resize(1480, 900);
    auto route = [this](midi::ObjectRef input, PortRef output, bool enabled) {
      Route made;
      made.id = QUuid::createUuid();
      made.input = {sim.uniqueIDOf(input), sim.nameOf(input)};
      made.output = output;
      made.isEnabled = enabled;
      return made;
    };
    const PortRef synth{2001, "Synth"};
    const PortRef through{sim.uniqueIDOf(bus.destination), sim.nameOf(bus.destination)};
    const Route flowing = route(keys, synth, true);
    const Route selected = route(keyboard, synth, true);
    model().setRoutes({flowing, selected, route(keyboard, through, false), route(keys, through, false),
                       route(bus.source, through, true)});
    model().setSelectedRouteID(selected.id);
    model().setMode(AppMode::routing);
    model().tick();
    monitor::testing::TrafficDriver traffic(model(), sim);
    traffic.deliver(keys, {{monitor::testing::TrafficDriver::voice(0x90, 60, 100)}});
    traffic.tick();
  }

  // A routed cell's symbol against its cell, as the window shows it: the symbol's square, as
  // the cell lays out its symbol over its caption.
  double symbolContrast(const QImage& shown, routing::MatrixCell* cell) {
    const double scale = shown.devicePixelRatio();
    const int iconSize = qRound(QFontMetricsF(theme::font(theme::TextStyle::title3)).ascent());
    const double stack = iconSize + 4 + QFontMetricsF(theme::font(theme::TextStyle::caption2)).height();
    const QPointF centre = cell->box().center();
    const QRectF square(centre.x() - iconSize / 2.0, centre.y() - stack / 2, iconSize, iconSize);
    const QRect drawn(cell->mapTo(&window(), square.topLeft().toPoint()) * scale, square.size().toSize() * scale);
    return drawnContrast(shown, drawn);
  }

  // Each routed cell whose symbol reads below 3:1 on the cell, as "where, cell: 2.46:1".
  QStringList faintSymbols(const QString& where) {
    QStringList faint;
    const QImage shown = window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    int routed = 0;
    for (routing::MatrixCell* cell : window().findChildren<routing::MatrixCell*>()) {
      if (!cell->isVisible() || !cell->values().hasRoute) continue;
      ++routed;
      const double ratio = symbolContrast(shown, cell);
      if (ratio < 3.0)
        faint << QStringLiteral("%1, %2 (%3): %4:1")
                     .arg(where, cell->accessibleName(), cell->accessibleDescription())
                     .arg(ratio, 0, 'f', 2);
    }
    EXPECT_EQ(routed, 5) << where.toStdString();
    return faint;
  }
};

// The check of a route that is on (flowing, selected, or while routing is bypassed), the
// ring of one that is off and the loop symbol, in light and dark.
TEST_F(MatrixSymbolsTest, EveryStateSymbolStandsClearOfItsCellInBothAppearances) {
  QStringList faint;
  for (const char* appearance : {"light", "dark"}) {
    preferences->setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    processEventsFor(150);  // the flowing cell's glow settles
    faint << faintSymbols(QString::fromLatin1(appearance));
    model().setRoutingBypassed(true);
    processEventsFor(50);
    faint << faintSymbols(QStringLiteral("%1, bypassed").arg(QString::fromLatin1(appearance)));
    model().setRoutingBypassed(false);
  }
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

// A round mark's middle against what rings it just outside its edge (the cell, the
// window or a glow), at eight points round it: the weakest of them.
double roundMarkContrast(const QImage& shown, QPointF centre, double radius) {
  const QRgb middle = shown.pixel(centre.toPoint());
  double weakest = 21;
  for (int step = 0; step < 8; ++step) {
    const double angle = step * M_PI / 4;
    const QPoint next = (centre + QPointF(std::cos(angle), std::sin(angle)) * (radius + 2)).toPoint();
    if (shown.rect().contains(next)) weakest = std::min(weakest, contrastRatio(middle, shown.pixel(next)));
  }
  return weakest;
}

// Every mark that tells a state stands 3:1 clear of what is next to it, in light and dark,
// also while it changes: the dot of an empty cell, an input's activity light lit, idle and
// fading, and a route's check while traffic flashes its cell and the flash fades.
TEST_F(MatrixSymbolsTest, EveryStateMarkStandsClearOfWhatIsNextToItAlsoMidFlash) {
  const auto grab = [this] { return window().grab().toImage().convertToFormat(QImage::Format_RGB32); };
  const auto at = [this](QWidget* widget, QPointF point) { return QPointF(widget->mapTo(&window(), point.toPoint())); };
  QStringList faint;
  const auto note = [&faint](const QString& where, const char* mark, double ratio) {
    if (ratio < 3.0) faint << QStringLiteral("%1, %2: %3:1").arg(where, QString::fromLatin1(mark)).arg(ratio, 0, 'f', 2);
  };
  // Frames of a change as it runs, each measured; the change runs by the animations' clock.
  const auto whileChanging = [&](const std::function<void(const QImage&)>& measure) {
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    while (clock.elapsed() < 600) {
      QCoreApplication::processEvents();
      measure(grab());
      ++frames;
    }
    return frames;
  };
  for (const char* appearance : {"light", "dark"}) {
    const QString where = QString::fromLatin1(appearance);
    preferences->setValue(Preferences::appearanceKey, where);
    processEventsFor(150);
    // The empty cell, and the route that is on and neither selected nor looping (the one
    // from the Keystation to the synth), whose flash this test starts and ends itself.
    auto* matrix = window().findChild<routing::RoutingMatrix*>();
    ASSERT_NE(matrix, nullptr);
    routing::MatrixCell* empty = nullptr;
    routing::MatrixCell* flowing = nullptr;
    for (routing::MatrixCell* cell : matrix->findChildren<routing::MatrixCell*>()) {
      const routing::CellValues& values = cell->values();
      if (!values.hasRoute && cell->isVisible()) empty = cell;
      if (values.hasRoute && values.enabled && !values.selected && !values.looping) flowing = cell;
    }
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(flowing, nullptr);
    ASSERT_LT(flowing->row(), matrix->rowCount());
    ActivityLight* light = matrix->inputLight(flowing->row());

    const QImage settled = grab();
    const QPointF dot = at(empty, empty->box().center());
    note(where, "empty cell's dot", drawnContrast(settled, QRect(dot.toPoint() - QPoint(6, 6), QSize(12, 12))));
    const auto lightContrast = [&](const QImage& shown) {
      const double radius = 4.0 * (1.0 + 0.3 * std::clamp(light->level(), 0.0, 1.2));
      return roundMarkContrast(shown, at(light, QRectF(light->rect()).center()), radius);
    };
    // The light lit, then fading to idle frame by frame, then idle.
    light->setActive(true);
    processEventsFor(200);
    note(where, "lit activity light", lightContrast(grab()));
    light->setActive(false);
    double fading = 21;
    whileChanging([&](const QImage& shown) { fading = std::min(fading, lightContrast(shown)); });
    note(where, "fading activity light", fading);
    note(where, "idle activity light", lightContrast(grab()));
    // The route's cell flashing with traffic and fading back, its check measured each frame.
    routing::CellValues values = flowing->values();
    double flashing = 21;
    for (bool flows : {true, false}) {
      values.flowing = flows;
      flowing->setValues(values);
      const int frames =
          whileChanging([&](const QImage& shown) { flashing = std::min(flashing, symbolContrast(shown, flowing)); });
      EXPECT_GT(frames, 2) << "too few frames to see the flash";
    }
    note(where, "check while its cell flashes", flashing);
  }
  EXPECT_TRUE(faint.isEmpty()) << faint.join('\n').toStdString();
}

}  // namespace
}  // namespace korvane::testing
