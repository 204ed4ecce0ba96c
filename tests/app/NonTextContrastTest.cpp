// What isn't text reads too, measured on rendered pixels in light and dark: the focus ring
// stands 3:1 clear of both its sides on every control Tab reaches, and the matrix cells'
// state symbols stand 3:1 clear of their cells.
#include "tests/app/AppFixture.h"
#include "tests/app/DrawnTexts.h"
#include "tests/monitor/TrafficDriver.h"

#include "app/ModePicker.h"
#include "components/Theme.h"
#include "menubar/MenuBarWindow.h"
#include "routing/MatrixCell.h"

#include <QImage>

#include <algorithm>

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

  // Each routed cell whose symbol reads below 3:1 on the cell, as "where, cell: 2.46:1".
  QStringList faintSymbols(const QString& where) {
    QStringList faint;
    const QImage shown = window().grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = shown.devicePixelRatio();
    // The symbol's square, as the cell lays out its symbol over its caption.
    const int iconSize = qRound(QFontMetricsF(theme::font(theme::TextStyle::title3)).ascent());
    const double stack = iconSize + 4 + QFontMetricsF(theme::font(theme::TextStyle::caption2)).height();
    int routed = 0;
    for (routing::MatrixCell* cell : window().findChildren<routing::MatrixCell*>()) {
      if (!cell->isVisible() || !cell->values().hasRoute) continue;
      ++routed;
      const QPointF centre = cell->box().center();
      const QRectF square(centre.x() - iconSize / 2.0, centre.y() - stack / 2, iconSize, iconSize);
      const QRect drawn(cell->mapTo(&window(), square.topLeft().toPoint()) * scale, square.size().toSize() * scale);
      const double ratio = drawnContrast(shown, drawn);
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

}  // namespace
}  // namespace korvane::testing
