/*
 * Turns symbol names into tinted pixmaps and icons. A name maps through the table to an SVG file.
 * The file's bytes and the bounding box of its ink are each measured once and cached. symbolPixmap
 * then recolours the source, places the drawing so that its ink fills the normalised rectangle,
 * and caches the result by file, colour, size and pixel ratio.
 */
#include "components/Icons.h"

#include "resources/KorvaneResources.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace korvane {

namespace {

// Platform symbol name → bootstrap icon. Keep resources/CMakeLists.txt's list in step.
constexpr std::array<std::pair<const char*, const char*>, 48> symbolTable = {{
    {"waveform.path.ecg", "activity"},
    {"waveform.path", "soundwave"},
    {"pianokeys", "pianokeys"},  // our own drawing
    {"arrow.triangle.branch", "diagram-3"},
    {"sidebar.leading", "layout-sidebar"},
    {"sidebar.trailing", "layout-sidebar-reverse"},
    {"checkmark", "check-lg"},
    {"ellipsis", "three-dots"},
    {"checkmark.circle.fill", "check-circle-fill"},
    {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
    {"exclamationmark.triangle", "exclamation-triangle"},
    {"exclamationmark.octagon", "exclamation-octagon"},
    {"powerplug.portrait", "plug"},
    {"xmark.octagon.fill", "x-octagon-fill"},
    {"magnifyingglass", "search"},
    {"xmark.circle.fill", "x-circle-fill"},
    {"xmark", "x-lg"},
    {"cable.connector", "usb-plug"},
    {"cable.connector.slash", "usb-plug-fill"},
    {"network", "globe"},
    {"dot.radiowaves.left.and.right", "broadcast"},
    {"point.3.connected.trianglepath.dotted", "bezier2"},
    {"app.connected.to.app.below.fill", "diagram-2-fill"},
    {"sun.max", "sun"},
    {"moon", "moon"},
    {"arrow.triangle.2.circlepath", "arrow-repeat"},
    {"square.stack.3d.up", "stack"},
    {"square.and.arrow.up", "box-arrow-up"},
    {"square.and.arrow.down", "box-arrow-in-down"},
    {"plus.square.on.square", "files"},
    {"line.3.horizontal.decrease.circle", "filter-circle"},
    {"hand.point.up.left", "hand-index"},
    {"chevron.right", "chevron-right"},
    {"chevron.left", "chevron-left"},
    {"chevron.down", "chevron-down"},
    {"arrow.right", "arrow-right"},
    {"trash", "trash"},
    {"power", "power"},
    {"plus", "plus-lg"},
    {"minus", "dash-lg"},
    {"pin", "pin-angle"},
    {"paperplane", "send"},
    {"circle", "circle"},
    {"play.fill", "play-fill"},
    {"pause.fill", "pause-fill"},
    {"pause.circle", "pause-circle"},
    {"exclamationmark.circle", "exclamation-octagon"},
    {"hourglass", "hourglass-split"},
}};

// The cache also keeps an empty result for a file that fails to open, so that file is never tried
// again. The resources are initialised before the first read of each file.
QByteArray svgSource(const QString& file) {
  static QHash<QString, QByteArray> sources;
  auto found = sources.constFind(file);
  if (found != sources.constEnd()) return *found;
  initResources();
  QFile svg(QStringLiteral(":/korvane/icons/%1.svg").arg(file));
  QByteArray bytes = svg.open(QIODevice::ReadOnly) ? svg.readAll() : QByteArray();
  sources.insert(file, bytes);
  return bytes;
}

// The ink's bounding box of a drawing, in fractions of its square, measured once.
QRectF inkRectOf(const QString& file) {
  // The rendering is done at 128 pixels, and pixels with alpha of 32 or less count as blank, so
  // faint antialiased fringes don't widen the box.
  static QHash<QString, QRectF> measured;
  if (auto found = measured.constFind(file); found != measured.constEnd()) return *found;
  QByteArray source = svgSource(file);
  QRectF ink;
  if (!source.isEmpty()) {
    // The colour only needs to be opaque, because only alpha is measured.
    source.replace("currentColor", "#000000");
    QSvgRenderer renderer(source);
    constexpr int side = 128;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&painter, QRectF(0, 0, side, side));
    }
    int left = side, top = side, right = -1, bottom = -1;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        if (qAlpha(image.pixel(x, y)) <= 32) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    // When no pixel passes the threshold, the rectangle stays empty and is cached as empty, which
    // later callers take as unknown ink.
    if (right >= left) ink = QRectF(left, top, right - left + 1, bottom - top + 1);
    ink = QRectF(ink.x() / side, ink.y() / side, ink.width() / side, ink.height() / side);
  }
  measured.insert(file, ink);
  return ink;
}

}  // namespace

QRectF normalisedInkRect(const QRectF& ink) {
  if (ink.width() <= 0 || ink.height() <= 0) return ink;
  constexpr double weight = 0.8, largest = 0.95;
  // The scale is the smaller of two limits. Ink of 0.5 by 0.5 gets 1.6 from the weight limit and
  // 1.9 from the side limit, so it becomes 0.8 by 0.8 at (0.1, 0.1). Ink of 0.3 by 0.9 is held by
  // the side limit at about 1.06, so it becomes about 0.32 by 0.95.
  const double scale =
      std::min(largest / std::max(ink.width(), ink.height()), weight / std::sqrt(ink.width() * ink.height()));
  const QSizeF size(ink.width() * scale, ink.height() * scale);
  return {QPointF(0.5 - size.width() / 2, 0.5 - size.height() / 2), size};
}

QRectF symbolInkRect(const QString& symbolName) {
  const QString file = iconFileFor(symbolName);
  return file.isEmpty() ? QRectF() : inkRectOf(file);
}

QString iconFileFor(QStringView symbolName) {
  for (const auto& [symbol, file] : symbolTable)
    if (symbolName == QLatin1String(symbol)) return QString::fromLatin1(file);
  return {};
}

QPixmap symbolPixmap(const QString& symbolName, const QColor& colour, int size, qreal devicePixelRatio) {
  const QString file = iconFileFor(symbolName);
  if (file.isEmpty() || size <= 0) return {};
  static QHash<QString, QPixmap> cache;
  // The key holds the colour with its alpha, so the same symbol in two opacities is cached twice.
  // Entries are never evicted.
  const QString key = QStringLiteral("%1|%2|%3|%4").arg(file, colour.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
  auto cached = cache.constFind(key);
  if (cached != cache.constEnd()) return *cached;

  QByteArray source = svgSource(file);
  if (source.isEmpty()) return {};
  // The SVGs paint with currentColor; the alpha goes through fill-opacity.
  source.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
  QSvgRenderer renderer(source);
  // The device pixel count is rounded up. For example, 16 logical pixels at ratio 1.5 give a
  // 24-pixel square.
  const int pixels = qCeil(size * devicePixelRatio);
  QPixmap pixmap(pixels, pixels);
  pixmap.fill(Qt::transparent);
  // The whole drawing is placed so that its ink lands on the normalised rectangle.
  QRectF drawing(0, 0, pixels, pixels);
  const QRectF ink = inkRectOf(file);
  if (ink.width() > 0 && ink.height() > 0) {
    const QRectF target = normalisedInkRect(ink);
    const double scale = target.width() / ink.width();
    // The whole drawing is scaled by the same factor as its ink and shifted so that the ink's
    // corner lands on the target's corner. The result can extend beyond the pixmap, where it is
    // clipped.
    drawing = QRectF((target.x() - ink.x() * scale) * pixels, (target.y() - ink.y() * scale) * pixels, scale * pixels,
                     scale * pixels);
  }
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(colour.alphaF());
    renderer.render(&painter, drawing);
  }
  // Setting the ratio makes the pixmap lay out at `size` logical pixels.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  cache.insert(key, pixmap);
  return pixmap;
}

QIcon symbolIcon(const QString& symbolName, const QColor& colour, int size) {
  QIcon icon;
  // The icon carries renderings at 1x and 2x so that it stays sharp on high-density screens.
  icon.addPixmap(symbolPixmap(symbolName, colour, size, 1.0));
  icon.addPixmap(symbolPixmap(symbolName, colour, size, 2.0));
  return icon;
}

QPixmap swatchPixmap(const QColor& colour, qreal devicePixelRatio) {
  // The device size scales with the ratio, while drawing stays in the 8-unit logical square.
  QPixmap pixmap(QSize(8, 8) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(QRectF(0, 0, 8, 8), 2, 2);
  return pixmap;
}

}  // namespace korvane
