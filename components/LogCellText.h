#pragma once
// The texts of a log entry's cells that every log shows alike: the Monitor's table
// and the mini monitor's recent list.

#include <QFont>
#include <QString>

#include <optional>

#include "engine/LogEntry.h"

namespace korvane {

// "—", the em dash every empty cell shows.
QString emDash();
// The font a cell's `text` is drawn in: a lone "—" in the regular weights is a hairline
// that antialiasing greys out at small sizes, so it is drawn semibold and reads like the
// text around it.
QFont cellTextFont(const QString& text, QFont font);
// The kind's display name ("Note On", "SysEx", ...).
QString kindText(MessageKind kind);
// data2 for notes, poly pressure and controllers; data1 for program and channel
// pressure; none for every other kind.
std::optional<int> cellValue(const LogEntry& entry);
QString valueCellText(const LogEntry& entry);

}  // namespace korvane
