#pragma once
// The texts, symbol and colour of a route hit's delivery state.

#include "components/Colors.h"
#include "engine/LogEntry.h"

#include <QColor>
#include <QPalette>
#include <QString>

namespace korvane {

QString deliveryLabel(const RouteHit::Delivery& delivery);
QString deliveryExplanation(const RouteHit::Delivery& delivery);
// The platform symbol name of the state (mapped to an icon by Icons.h).
QString deliverySymbol(const RouteHit::Delivery& delivery);
// Green seen on the bus, orange not seen, red failed, else secondary.
StatusColor deliveryTone(const RouteHit::Delivery& delivery);
QColor deliveryColor(const RouteHit::Delivery& delivery, const QPalette& palette);

}  // namespace korvane
