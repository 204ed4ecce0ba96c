/*
 * Text and font helpers for the log table's cells: the kind name and the value shown for each
 * message, with an em dash and a heavier font where a kind has no value.
 */
#include "components/LogCellText.h"

#include "engine/TextForms.h"

namespace korvane {

QString emDash() { return QStringLiteral("\u2014"); }

QFont cellTextFont(const QString& text, QFont font) {
  // Only the dash is emboldened, so it stays visible in a light font. A font that is already
  // heavier keeps its weight.
  if (text == emDash()) font.setWeight(std::max(font.weight(), QFont::DemiBold));
  return font;
}

QString kindText(MessageKind kind) {
  const std::string_view name = displayName(kind);
  // The view's length is passed explicitly, so the name doesn't need to end in a null.
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

std::optional<int> cellValue(const LogEntry& entry) {
  switch (entry.kind) {
    case MessageKind::noteOn:
    case MessageKind::noteOff:
    case MessageKind::polyPressure:
    case MessageKind::controlChange:
      // Note, poly pressure and control change show their second data byte, while program change
      // and channel pressure show their first. Other kinds show the dash.
      return entry.data2;
    case MessageKind::programChange:
    case MessageKind::channelPressure:
      return entry.data1;
    default:
      return std::nullopt;
  }
}

QString valueCellText(const LogEntry& entry) {
  const auto value = cellValue(entry);
  return value ? QString::number(*value) : emDash();
}

}  // namespace korvane
