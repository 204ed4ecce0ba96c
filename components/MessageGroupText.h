#pragma once
// The name of each message group as the filter chips and the route inspector show it.

#include "engine/MessageModel.h"

#include <QString>

namespace korvane {

// "Notes", "Control", "Pitch Bend", "Aftertouch", "Program", "SysEx", "Clock & System".
QString groupLabel(MessageGroup group);

}  // namespace korvane
