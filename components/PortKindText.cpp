#include "components/PortKindText.h"

namespace korvane {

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

}  // namespace korvane
