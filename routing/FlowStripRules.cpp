/*
 * Builds the translated texts and colour roles that the flow strip shows for one route: a status
 * label, and four Stage records (input, filter, transform and output) that follow a message from
 * where it enters to where it leaves. Each function is pure: it takes model values and returns
 * values, with no shared state and no required call order. All strings use the "FlowStripRules"
 * translation context. The input and output stages prefer the endpoint the route currently
 * resolves to and fall back to the name stored on the route, and filterStage names blocked groups
 * through groupShortName.
 */
#include "routing/FlowStripRules.h"

#include <QCoreApplication>

#include "engine/TextForms.h"

namespace korvane::routing {

// The loop case breaks out of the switch, so the return after it serves loop and also any value
// outside the listed enumerators.
StatusLabel statusLabel(RouteStatus status) {
  switch (status) {
    case RouteStatus::active: return {QCoreApplication::translate("FlowStripRules", "Active"), StageColour::green};
    case RouteStatus::disabled: return {QCoreApplication::translate("FlowStripRules", "Disabled"), StageColour::secondary};
    case RouteStatus::bypassed: return {QCoreApplication::translate("FlowStripRules", "Bypassed"), StageColour::orange};
    case RouteStatus::waiting:
      return {QCoreApplication::translate("FlowStripRules", "Waiting for device"), StageColour::secondary};
    case RouteStatus::loop: break;
  }
  return {QCoreApplication::translate("FlowStripRules", "Would create a feedback loop"), StageColour::orange};
}

// The system group breaks to the trailing "Clock" return, which also catches any unlisted value.
QString groupShortName(MessageGroup group) {
  switch (group) {
    case MessageGroup::notes: return QCoreApplication::translate("FlowStripRules", "Notes");
    case MessageGroup::control: return QCoreApplication::translate("FlowStripRules", "CC");
    case MessageGroup::pitchBend: return QCoreApplication::translate("FlowStripRules", "Bend");
    case MessageGroup::aftertouch: return QCoreApplication::translate("FlowStripRules", "Aftertouch");
    case MessageGroup::program: return QCoreApplication::translate("FlowStripRules", "Program");
    case MessageGroup::sysex: return QCoreApplication::translate("FlowStripRules", "SysEx");
    case MessageGroup::system: break;
  }
  return QCoreApplication::translate("FlowStripRules", "Clock");
}

Stage inputStage(const Route& route, const EndpointInfo* resolved) {
  // Both branches bind to a name that lives in the caller's objects, so the reference stays valid
  // for the whole call.
  const std::string& name = resolved != nullptr ? resolved->name : route.input.name;
  // A route without channelIn takes every channel; one with channelIn 3 reads "Channel 3",
  // printing the stored number as is.
  return {QCoreApplication::translate("FlowStripRules", "Input"), StageColour::green, QString::fromStdString(name),
          {route.channelIn ? QCoreApplication::translate("FlowStripRules", "Channel %1").arg(*route.channelIn)
                           : QCoreApplication::translate("FlowStripRules", "All channels")}};
}

Stage filterStage(MessageTypeSet types) {
  int passing = 0;
  QStringList blocked;
  // Walks allMessageGroups in order, so the blocked names keep that order, and every group is
  // counted exactly once, as passing or as blocked.
  for (MessageGroup group : allMessageGroups) {
    if (types.contains(group)) ++passing;
    else blocked << groupShortName(group);
  }
  // The separator is translatable, with a disambiguation note, so a locale can use its own list
  // punctuation.
  const QString separator = QCoreApplication::translate("FlowStripRules", ", ", "between the blocked message groups");
  return {QCoreApplication::translate("FlowStripRules", "Filter"), StageColour::orange,
          QCoreApplication::translate("FlowStripRules", "%1 of %2 types pass").arg(passing).arg(messageGroupCount),
          {blocked.isEmpty() ? QCoreApplication::translate("FlowStripRules", "Passes everything")
                             : QCoreApplication::translate("FlowStripRules", "Blocks %1").arg(blocked.join(separator))}};
}

Stage transformStage(const Route& route) {
  QStringList lines;
  // Lines are added in the fixed order channel, transpose, velocity, and only for settings that
  // differ from their neutral value.
  if (route.channelOut) lines << QCoreApplication::translate("FlowStripRules", "Channel \u2192 %1").arg(*route.channelOut);
  if (route.transpose != 0)
    lines << QCoreApplication::translate("FlowStripRules", "Transpose %1 semitones")
                 .arg(QString::fromStdString(signedText(route.transpose)));
  // A scale of 100 leaves velocity unchanged; 80 gives "Velocity × 80%".
  if (route.velocityScale != 100)
    lines << QCoreApplication::translate("FlowStripRules", "Velocity \u00D7 %1%").arg(route.velocityScale);
  const QString title = QCoreApplication::translate("FlowStripRules", "Transform");
  if (lines.isEmpty())
    return {title, StageColour::bend, QCoreApplication::translate("FlowStripRules", "No changes"),
            {QCoreApplication::translate("FlowStripRules", "Messages pass through as they are")}};
  // Only a count of one takes the singular, so channelOut 5 with transpose −2 reads "2 changes".
  const auto count = lines.size();
  return {title, StageColour::bend,
          count == 1 ? QCoreApplication::translate("FlowStripRules", "1 change")
                     : QCoreApplication::translate("FlowStripRules", "%1 changes").arg(count),
          lines};
}

Stage outputStage(const Route& route, const EndpointInfo* resolved) {
  const std::string& name = resolved != nullptr ? resolved->name : route.output.name;
  // The kind text is the matrix's own, for a port as it resolves now.
  MatrixPort port{route.output, resolved != nullptr ? std::optional<EndpointInfo>(*resolved) : std::nullopt};
  return {QCoreApplication::translate("FlowStripRules", "Output"), StageColour::accent, QString::fromStdString(name),
          {QString::fromStdString(port.kindLabel())}};
}

QString noRouteText() {
  return QCoreApplication::translate("FlowStripRules", "Select a route to see how messages flow through it.");
}

}  // namespace korvane::routing
