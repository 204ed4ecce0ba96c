/*
 * Maps each port kind to a translated label in the PortKind context and to the symbol name of its
 * icon, one switch each.
 */
#include "components/PortKindText.h"

#include <QCoreApplication>

namespace korvane {

// The engine's kindDisplayText, translated.
QString portKindText(PortKind kind) {
  switch (kind) {
    case PortKind::usb: return QCoreApplication::translate("PortKind", "USB");
    case PortKind::network: return QCoreApplication::translate("PortKind", "Network");
    case PortKind::bluetooth: return QCoreApplication::translate("PortKind", "Bluetooth");
    case PortKind::iac: return QCoreApplication::translate("PortKind", "Virtual \u00B7 Loopback");
    case PortKind::virtualPort: return QCoreApplication::translate("PortKind", "Virtual");
    case PortKind::app: return QCoreApplication::translate("PortKind", "Virtual \u00B7 this app");
    // other, and any value outside the enum, gets the generic label after the switch.
    case PortKind::other: break;
  }
  return QCoreApplication::translate("PortKind", "MIDI");
}

QString portKindSymbol(PortKind kind) {
  switch (kind) {
    case PortKind::usb: return QStringLiteral("cable.connector");
    case PortKind::network: return QStringLiteral("network");
    case PortKind::bluetooth: return QStringLiteral("dot.radiowaves.left.and.right");
    case PortKind::iac:
    // Loopback and plain virtual ports share one symbol.
    case PortKind::virtualPort: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case PortKind::app: return QStringLiteral("app.connected.to.app.below.fill");
    case PortKind::other: return QStringLiteral("pianokeys");
  }
  // Reached only for a value outside the enum.
  return QStringLiteral("pianokeys");
}

}  // namespace korvane
