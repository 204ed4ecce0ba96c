#pragma once
// Pure rules of the Monitor sidebar: the input switches over the model's set of
// switched-off inputs (the kind texts and symbols are components/PortKindText).

#include <QSet>
#include <QString>

#include <cstdint>

#include "components/PortKindText.h"

namespace korvane::monitor {

bool isInputMonitored(const QSet<std::int32_t>& disabledInputs, std::int32_t uniqueID);
// The set after switching one input on or off; other IDs (also of unplugged inputs) stay.
QSet<std::int32_t> withInputMonitored(QSet<std::int32_t> disabledInputs, std::int32_t uniqueID, bool monitored);

QString monitorSwitchAccessibleName(const QString& inputName);
QString monitorSwitchHelpText();

}  // namespace korvane::monitor
