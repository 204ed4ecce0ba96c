/*
 * Builds the texts the Monitor inspector shows for one log entry: the four info cells, the status
 * byte, the capped raw-bytes line, the route-hit subtitle and tone, and the channel, rate and
 * meter labels. Several of them reuse the log-cell and delivery helpers, so the inspector and the
 * log table word an entry the same way.
 */
#include "monitor/InspectorRules.h"

#include "components/Delivery.h"
#include "engine/TextForms.h"
#include "monitor/LogCellRules.h"

#include <QCoreApplication>

namespace korvane::monitor {

namespace {
struct Texts {
  Q_DECLARE_TR_FUNCTIONS(InspectorRules)
};
}  // namespace

std::array<InfoCell, 4> infoCells(const LogEntry& entry) {
  // Time and Status are flagged as monospaced; Source and Channel are not.
  return {{
      {Texts::tr("Source"), QString::fromStdString(entry.sourceName.str()), false},
      {Texts::tr("Channel"), channelCellText(entry), false},
      {Texts::tr("Time"), timeCellText(entry), true},
      {Texts::tr("Status"), statusByteText(entry), true},
  }};
}

QString statusByteText(const LogEntry& entry) {
  // The first byte is taken as the status. An empty message gives 0 rather than reading out of
  // range.
  const int status = entry.bytes.empty() ? 0 : entry.bytes[0];
  return QString::asprintf("0x%02X", status);
}

QString rawBoxText(const LogEntry& entry) {
  const auto bytes = entry.bytes.span();
  // Takes at most rawBoxByteLimit bytes. A 600-byte message shows its first 512, followed by " …".
  const auto shown = bytes.first(std::min(bytes.size(), rawBoxByteLimit));
  QString text = QString::fromStdString(hexText(shown));
  if (bytes.size() > rawBoxByteLimit) text += QStringLiteral(" \u2026");
  return text;
}

QString noSelectionText() { return Texts::tr("Select a message in the log to see it decoded."); }
QString notRoutedText() { return Texts::tr("Not routed"); }
QString notRoutedHelpText(const LogEntry& entry) {
  return Texts::tr("No enabled route from %1 passes this message type and channel.")
      .arg(QString::fromStdString(entry.sourceName.str()));
}

StatusColor routeHitTone(const RouteHit::Delivery& delivery) { return deliveryTone(delivery); }

QString routeHitSubtitle(const RouteHit& hit) {
  return deliveryStatusText(hit.delivery) + QStringLiteral(" \u00B7 ") + QString::fromStdString(hit.detail.str());
}

QString channelCellAccessibleName(int channel, bool active) {
  return (active ? Texts::tr("Channel %1, active") : Texts::tr("Channel %1, idle")).arg(channel);
}

QString rateText(int messagesPerSecond) { return Texts::tr("%1 msg/s").arg(messagesPerSecond); }
QString meterValueText(int value) { return QString::number(value) + QStringLiteral(" / 127"); }
QString sparklineAccessibleName() { return Texts::tr("Message rate over the last 7 seconds"); }

}  // namespace korvane::monitor
