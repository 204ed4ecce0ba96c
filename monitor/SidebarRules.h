#pragma once
// Pure rules of the Monitor sidebar: kind texts and symbols, and
// the input switches over the model's set of switched-off inputs.

#include <QSet>
#include <QString>

#include <cstdint>

#include "engine/Endpoints.h"

namespace korvane::monitor {

// kindDisplayText as a QString ("USB", ..., "Virtual · Loopback", ...).
QString portKindText(PortKind kind);
// The Part's symbol name for an output of that kind ("cable.connector", ...).
QString portKindSymbol(PortKind kind);

bool isInputMonitored(const QSet<std::int32_t>& disabledInputs, std::int32_t uniqueID);
// The set after switching one input on or off; other IDs (also of unplugged inputs) stay.
QSet<std::int32_t> withInputMonitored(QSet<std::int32_t> disabledInputs, std::int32_t uniqueID, bool monitored);

QString monitorSwitchAccessibleName(const QString& inputName);
QString monitorSwitchHelpText();

}  // namespace korvane::monitor
