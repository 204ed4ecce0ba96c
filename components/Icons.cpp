#include "components/Icons.h"

#include "resources/KorvaneResources.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <utility>

namespace korvane {

namespace {

// Platform symbol name → bootstrap icon. Keep resources/CMakeLists.txt's list in step.
constexpr std::array<std::pair<const char*, const char*>, 46> symbolTable = {{
    {"waveform.path.ecg", "activity"},
    {"waveform.path", "soundwave"},
    {"pianokeys", "pianokeys"},  // our own drawing
    {"arrow.triangle.branch", "diagram-3"},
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
}};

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

}  // namespace

QString iconFileFor(QStringView symbolName) {
  for (const auto& [symbol, file] : symbolTable)
    if (symbolName == QLatin1String(symbol)) return QString::fromLatin1(file);
  return {};
}

QPixmap symbolPixmap(const QString& symbolName, const QColor& colour, int size, qreal devicePixelRatio) {
  const QString file = iconFileFor(symbolName);
  if (file.isEmpty() || size <= 0) return {};
  static QHash<QString, QPixmap> cache;
  const QString key = QStringLiteral("%1|%2|%3|%4").arg(file, colour.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
  auto cached = cache.constFind(key);
  if (cached != cache.constEnd()) return *cached;

  QByteArray source = svgSource(file);
  if (source.isEmpty()) return {};
  // The SVGs paint with currentColor; the alpha goes through fill-opacity.
  source.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
  QSvgRenderer renderer(source);
  const int pixels = qCeil(size * devicePixelRatio);
  QPixmap pixmap(pixels, pixels);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(colour.alphaF());
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
  }
  pixmap.setDevicePixelRatio(devicePixelRatio);
  cache.insert(key, pixmap);
  return pixmap;
}

QIcon symbolIcon(const QString& symbolName, const QColor& colour, int size) {
  QIcon icon;
  icon.addPixmap(symbolPixmap(symbolName, colour, size, 1.0));
  icon.addPixmap(symbolPixmap(symbolName, colour, size, 2.0));
  return icon;
}

}  // namespace korvane
