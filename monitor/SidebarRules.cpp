#include "monitor/SidebarRules.h"

namespace korvane::monitor {

QString portKindText(PortKind kind) {
  const std::string_view text = kindDisplayText(kind);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString portKindSymbol(PortKind kind) {
  switch (kind) {
    case PortKind::usb: return QStringLiteral("cable.connector");
    case PortKind::network: return QStringLiteral("network");
    case PortKind::bluetooth: return QStringLiteral("dot.radiowaves.left.and.right");
    case PortKind::iac:
    case PortKind::virtualPort: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case PortKind::app: return QStringLiteral("app.connected.to.app.below.fill");
    case PortKind::other: return QStringLiteral("pianokeys");
  }
  return QStringLiteral("pianokeys");
}

bool isInputMonitored(const QSet<std::int32_t>& disabledInputs, std::int32_t uniqueID) {
  return !disabledInputs.contains(uniqueID);
}

QSet<std::int32_t> withInputMonitored(QSet<std::int32_t> disabledInputs, std::int32_t uniqueID, bool monitored) {
  if (monitored) {
    disabledInputs.remove(uniqueID);
  } else {
    disabledInputs.insert(uniqueID);
  }
  return disabledInputs;
}

QString monitorSwitchAccessibleName(const QString& inputName) { return QStringLiteral("Monitor ") + inputName; }
QString monitorSwitchHelpText() { return QStringLiteral("Show messages from this input in the log"); }

}  // namespace korvane::monitor
