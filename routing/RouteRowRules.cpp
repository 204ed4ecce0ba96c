/*
 * Maps a route and its status to the row's title, caption, dot colour and dot opacities.
 */
#include "routing/RouteRowRules.h"

#include <QCoreApplication>

namespace korvane::routing {

QString routeTitle(const Route& route) {
  // Two names and an arrow: data, not a sentence.
  return QString::fromStdString(route.input.name) + QStringLiteral(" \u2192 ") + QString::fromStdString(route.output.name);
}

StatusColor statusDotColour(RouteStatus status) {
  // Bypassed and loop share orange; disabled and waiting fall through to the secondary colour, as
  // would any value outside the listed cases.
  switch (status) {
    case RouteStatus::active: return StatusColor::green;
    case RouteStatus::bypassed:
    case RouteStatus::loop: return StatusColor::orange;
    case RouteStatus::disabled:
    case RouteStatus::waiting: break;
  }
  return StatusColor::secondary;
}

RowCaption rowCaption(RouteStatus status, const QString& summary) {
  // Waiting and loop replace the summary with a fixed caption, only the loop caption being orange;
  // every other status shows the summary.
  if (status == RouteStatus::waiting) return {QCoreApplication::translate("RouteRowRules", "Waiting for device"), false};
  if (status == RouteStatus::loop)
    return {QCoreApplication::translate("RouteRowRules", "Would create a feedback loop"), true};
  return {summary, false};
}

double dotFillOpacity(bool flowing) { return flowing ? 1.0 : 0.75; }
double dotRingOpacity(bool flowing) { return flowing ? 0.6 : 0.0; }

}  // namespace korvane::routing
