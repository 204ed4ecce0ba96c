#pragma once
// Pure rules of the log table's cells: what each column shows for
// an entry, the delivery status words and the routed-to tooltip. No widgets,
// so tests call them directly.

#include <QFontMetrics>
#include <QString>

#include <optional>
#include <vector>

#include "components/LogCellText.h"
#include "engine/LogEntry.h"

namespace korvane::monitor {

// How far a cell's text, and its column's title, stand in from the column's edge.
inline constexpr int cellTextInset = 6;

// The eight columns in their fixed order.
enum class LogColumn : int { time, source, channel, type, data, value, routedTo, raw };
inline constexpr int logColumnCount = 8;

struct ColumnWidth {
  int minimum;
  int ideal;
  int maximum;  // 0: no maximum
};
QString columnTitle(LogColumn column);
// The widths at the platform's default body size (13 pixels).
ColumnWidth columnWidth(LogColumn column);
// The widths for a body font: scaled up with a larger font, so the cells keep their
// text, and never narrower than at the default size.
ColumnWidth columnWidth(LogColumn column, const QFont& body);

// The columns' widths in a viewport `room` pixels wide, from the widths they want (the
// ideal widths, or where the user dragged them): while the room falls short they give way
// toward their minimums, so every column stays in view down to the sum of the minimums;
// room to spare goes to the last column.
std::vector<int> fittedColumnWidths(int room, const std::vector<int>& wanted, const std::vector<int>& minimums);

// mm:ss.mmm since application start.
QString timeCellText(const LogEntry& entry);
// The channel 1-16, or "—".
QString channelCellText(const LogEntry& entry);
// hexText of the raw bytes with the limit 8.
QString rawCellText(const LogEntry& entry);
// The raw cell's text in `width` pixels: as many whole bytes as fit, then " …".
QString fittedRawText(const QString& text, const QFontMetrics& metrics, int width);

// The delivery state's label (deliveryLabel): "Sent", "Checking the bus…", ..., "Failed (error -10831)".
QString deliveryStatusText(const RouteHit::Delivery& delivery);
// One line per hit: output ": " status " · " detail.
QString routedToTooltip(const LogEntry& entry);

// The routed-to cell's items on one line `width` pixels wide: each hit's icon at `x`, then
// its name. A name that doesn't fit ends in "…", and so does the last name shown when
// later hits find no room, so the cell never clips a letter nor hides hits silently.
struct RoutedToItem {
  int hit = 0;  // index into the entry's route hits
  int x = 0;    // where the icon starts; the name follows after iconSize + iconGap
  QString name;
  friend bool operator==(const RoutedToItem&, const RoutedToItem&) = default;
};
struct RoutedToMetrics {
  int iconSize = 12;
  int iconGap = 4;
  int itemGap = 10;
};
std::vector<RoutedToItem> routedToLayout(const std::vector<QString>& names, const QFontMetrics& font, int width,
                                         const RoutedToMetrics& metrics = {});

}  // namespace korvane::monitor
