#include "monitor/InspectorRules.h"

#include "components/Delivery.h"
#include "engine/TextForms.h"
#include "monitor/LogCellRules.h"

namespace korvane::monitor {

std::array<InfoCell, 4> infoCells(const LogEntry& entry) {
  return {{
      {QStringLiteral("Source"), QString::fromStdString(entry.sourceName.str()), false},
      {QStringLiteral("Channel"), channelCellText(entry), false},
      {QStringLiteral("Time"), timeCellText(entry), true},
      {QStringLiteral("Status"), statusByteText(entry), true},
  }};
}

QString statusByteText(const LogEntry& entry) {
  const int status = entry.bytes.empty() ? 0 : entry.bytes[0];
  return QString::asprintf("0x%02X", status);
}

QString rawBoxText(const LogEntry& entry) {
  const auto bytes = entry.bytes.span();
  const auto shown = bytes.first(std::min(bytes.size(), rawBoxByteLimit));
  QString text = QString::fromStdString(hexText(shown));
  if (bytes.size() > rawBoxByteLimit) text += QStringLiteral(" \u2026");
  return text;
}

QString noSelectionText() { return QStringLiteral("Select a message in the log to see it decoded."); }
QString notRoutedText() { return QStringLiteral("Not routed"); }
QString notRoutedHelpText(const LogEntry& entry) {
  return QStringLiteral("No enabled route from ") + QString::fromStdString(entry.sourceName.str()) +
         QStringLiteral(" passes this message type and channel.");
}

StatusColor routeHitTone(const RouteHit::Delivery& delivery) { return deliveryTone(delivery); }

QString routeHitSubtitle(const RouteHit& hit) {
  return deliveryStatusText(hit.delivery) + QStringLiteral(" \u00B7 ") + QString::fromStdString(hit.detail.str());
}

QString channelCellAccessibleName(int channel, bool active) {
  return QStringLiteral("Channel %1, %2").arg(channel).arg(active ? QStringLiteral("active") : QStringLiteral("idle"));
}

QString rateText(int messagesPerSecond) { return QString::number(messagesPerSecond) + QStringLiteral(" msg/s"); }
QString meterValueText(int value) { return QString::number(value) + QStringLiteral(" / 127"); }
QString sparklineAccessibleName() { return QStringLiteral("Message rate over the last 7 seconds"); }

}  // namespace korvane::monitor
