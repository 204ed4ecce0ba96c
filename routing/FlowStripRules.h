#pragma once
// Pure rules of the flow strip: the status text and the four stages' words.

#include <QString>
#include <QStringList>

#include "engine/Endpoints.h"
#include "model/Records.h"

namespace korvane::routing {

enum class StageColour { green, orange, bend, accent, secondary };

struct StatusLabel {
  QString text;
  StageColour colour;
  friend bool operator==(const StatusLabel&, const StatusLabel&) = default;
};
StatusLabel statusLabel(RouteStatus status);

struct Stage {
  QString title;  // as written; drawn in capitals
  StageColour colour;
  QString headline;
  QStringList lines;
  friend bool operator==(const Stage&, const Stage&) = default;
};

// "Notes", "CC", "Bend", "Aftertouch", "Program", "SysEx", "Clock".
QString groupShortName(MessageGroup group);

// resolved: the endpoint the route's end resolves to, or nullptr when it doesn't.
Stage inputStage(const Route& route, const EndpointInfo* resolved);
Stage filterStage(MessageTypeSet types);
Stage transformStage(const Route& route);
Stage outputStage(const Route& route, const EndpointInfo* resolved);

QString noRouteText();

}  // namespace korvane::routing
