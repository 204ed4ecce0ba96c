/*
 * Computes the log table's cell contents and column geometry without any widget: column titles and
 * base widths, font-scaled widths, the fitting of widths to a viewport, the per-column texts, the
 * trimming of raw bytes, and the routed-to tooltip and one-line layout. The delegate paints from
 * these results, and the inspector reuses the time, channel and delivery texts.
 */
#include "monitor/LogCellRules.h"

#include <QCoreApplication>
#include <QFontInfo>

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "components/Delivery.h"
#include "components/GiveWay.h"
#include "engine/TextForms.h"

namespace korvane::monitor {

namespace {

struct Texts {
  Q_DECLARE_TR_FUNCTIONS(LogCellRules)
};

// Passes the view's explicit size, so a view without a terminating NUL converts exactly.
QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QString columnTitle(LogColumn column) {
  switch (column) {
    case LogColumn::time: return Texts::tr("Time");
    case LogColumn::source: return Texts::tr("Source");
    case LogColumn::channel: return Texts::tr("Ch");
    case LogColumn::type: return Texts::tr("Type");
    case LogColumn::data: return Texts::tr("Data");
    case LogColumn::value: return Texts::tr("Value");
    case LogColumn::routedTo: return Texts::tr("Routed to");
    case LogColumn::raw: return Texts::tr("Raw");
  }
  return {};
}

ColumnWidth columnWidth(LogColumn column) {
  switch (column) {
    case LogColumn::time: return {70, 86, 110};
    case LogColumn::source: return {80, 130, 240};
    case LogColumn::channel: return {26, 32, 44};
    case LogColumn::type: return {80, 108, 140};
    case LogColumn::data: return {100, 190, 0};
    case LogColumn::value: return {40, 50, 70};
    case LogColumn::routedTo: return {90, 150, 0};
    case LogColumn::raw: return {80, 140, 0};
  }
  return {0, 0, 0};
}

ColumnWidth columnWidth(LogColumn column, const QFont& body) {
  // The scale is the body's pixel size over 13, never below 1. For example, 16 pixels scale the
  // source column's ideal 130 to 160, while a maximum of 0 stays 0.
  const double scale = std::max(1.0, QFontInfo(body).pixelSize() / 13.0);
  const ColumnWidth base = columnWidth(column);
  auto scaled = [scale](int width) { return static_cast<int>(std::lround(width * scale)); };
  return {scaled(base.minimum), scaled(base.ideal), scaled(base.maximum)};
}

std::vector<int> fittedColumnWidths(int room, const std::vector<int>& wanted, const std::vector<int>& minimums) {
  std::vector<Yielding> columns;
  int total = 0;
  for (std::size_t column = 0; column < wanted.size() && column < minimums.size(); ++column) {
    // A column may shrink only to the smaller of its minimum and its wanted width, so a column
    // dragged narrower than its minimum isn't widened.
    columns.push_back({std::min(minimums[column], wanted[column]), wanted[column]});
    total += wanted[column];
  }
  // giveWay receives the shortfall, total minus room, which is negative when there is room to
  // spare.
  std::vector<int> widths = giveWay(columns, total - room);
  // For example, room 900 and a total of 850 add 50 pixels to the last column.
  if (!widths.empty() && total < room) widths.back() += room - total;
  return widths;
}

QString timeCellText(const LogEntry& entry) { return QString::fromStdString(elapsedText(entry.time)); }

QString channelCellText(const LogEntry& entry) {
  return entry.channel ? QString::number(*entry.channel) : emDash();
}

QString rawCellText(const LogEntry& entry) { return QString::fromStdString(hexText(entry.bytes.span(), 8)); }

QString fittedRawText(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const QString more = QStringLiteral(" \u2026");
  // Cut after a byte, never inside one; a long message's own " … " counts as a byte.
  for (qsizetype end = text.lastIndexOf(QLatin1Char(' ')); end > 0; end = text.lastIndexOf(QLatin1Char(' '), end - 1)) {
    QString shown = text.left(end);
    if (shown.endsWith(QStringLiteral(" \u2026"))) shown.chop(2);
    shown += more;
    if (metrics.horizontalAdvance(shown) <= width) return shown;
  }
  // When not even the first byte and the ellipsis fit, a lone ellipsis is returned, or an empty
  // text if even that is too wide.
  const QString alone(QChar(0x2026));
  return metrics.horizontalAdvance(alone) <= width ? alone : QString();
}

QString deliveryStatusText(const RouteHit::Delivery& delivery) { return deliveryLabel(delivery); }

QString routedToTooltip(const LogEntry& entry) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(entry.routedTo.size()));
  for (const auto& hit : entry.routedTo) {
    lines << fromUtf8(hit.output.str()) + QStringLiteral(": ") + deliveryStatusText(hit.delivery) +
                 QStringLiteral(" \u00B7 ") + fromUtf8(hit.detail.str());
  }
  return lines.join(QLatin1Char('\n'));
}

std::vector<RoutedToItem> routedToLayout(const std::vector<QString>& names, const QFontMetrics& font, int width,
                                         const RoutedToMetrics& metrics) {
  std::vector<RoutedToItem> items;
  int x = 0;
  bool cut = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int nameX = x + metrics.iconSize + metrics.iconGap;
    // Once an icon and its gap no longer fit, the remaining hits are dropped and flagged for
    // marking.
    if (nameX > width) {
      cut = true;
      break;
    }
    const int room = width - nameX;
    const QString& name = names[i];
    const int advance = font.horizontalAdvance(name);
    if (advance <= room) {
      items.push_back({static_cast<int>(i), x, name});
      x = nameX + advance + metrics.itemGap;
      continue;
    }
    // The first name too wide for its room is elided and ends the layout. Any later hits are
    // dropped, and the elided name already ends in "…".
    items.push_back({static_cast<int>(i), x, font.elidedText(name, Qt::ElideRight, room)});
    return items;
  }
  if (cut && !items.empty()) {
    // Later hits found no room: the last name shown says so.
    RoutedToItem& last = items.back();
    // The room is recomputed from the last item's x. The ellipsis is appended when it fits;
    // otherwise the name with the ellipsis is elided to that room.
    const int room = width - (last.x + metrics.iconSize + metrics.iconGap);
    const QString marked = last.name + QChar(0x2026);
    last.name = font.horizontalAdvance(marked) <= room ? marked : font.elidedText(marked, Qt::ElideRight, room);
  }
  return items;
}

}  // namespace korvane::monitor
