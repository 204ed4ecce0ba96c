/*
 * Keeps the Monitor sidebar's switch logic as plain functions over a set of switched-off input
 * IDs, so any ID absent from the set counts as monitored.
 */
#include "monitor/SidebarRules.h"

#include <QCoreApplication>

namespace korvane::monitor {

namespace {
struct Texts {
  Q_DECLARE_TR_FUNCTIONS(SidebarRules)
};
}  // namespace

bool isInputMonitored(const QSet<std::int32_t>& disabledInputs, std::int32_t uniqueID) {
  return !disabledInputs.contains(uniqueID);
}

// The set is taken by value and returned changed. Switching an input on that is already on, or off
// that is already off, returns the set unchanged.
QSet<std::int32_t> withInputMonitored(QSet<std::int32_t> disabledInputs, std::int32_t uniqueID, bool monitored) {
  if (monitored) {
    disabledInputs.remove(uniqueID);
  } else {
    disabledInputs.insert(uniqueID);
  }
  return disabledInputs;
}

QString monitorSwitchAccessibleName(const QString& inputName) { return Texts::tr("Monitor %1").arg(inputName); }
QString monitorSwitchHelpText() { return Texts::tr("Show messages from this input in the log"); }

}  // namespace korvane::monitor
