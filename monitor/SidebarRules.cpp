#include "monitor/SidebarRules.h"

namespace korvane::monitor {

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
