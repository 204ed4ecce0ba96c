#pragma once
// Pure rules of the route list: a row's title, caption and status dot.

#include <QString>

#include "components/Colors.h"
#include "model/Records.h"

namespace korvane::routing {

// The stored names: "Keys → Synth" (never the live endpoint names).
QString routeTitle(const Route& route);
StatusColor statusDotColour(RouteStatus status);
struct RowCaption {
  QString text;
  bool orange = false;  // else the secondary colour
  friend bool operator==(const RowCaption&, const RowCaption&) = default;
};
RowCaption rowCaption(RouteStatus status, const QString& summary);
// The dot's fill opacity and its white ring's opacity.
double dotFillOpacity(bool flowing);
double dotRingOpacity(bool flowing);

}  // namespace korvane::routing
