#pragma once
// How a port's kind is shown beside its name, in every list of ports.

#include <QString>

#include "engine/Endpoints.h"

namespace korvane {

// kindDisplayText, translated ("USB", ..., "Virtual · Loopback", ...).
QString portKindText(PortKind kind);
// The symbol name for a port of that kind ("cable.connector", ...).
QString portKindSymbol(PortKind kind);

}  // namespace korvane
