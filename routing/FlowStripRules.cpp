#include "routing/FlowStripRules.h"

#include "engine/TextForms.h"

namespace korvane::routing {

StatusLabel statusLabel(RouteStatus status) {
  switch (status) {
    case RouteStatus::active: return {QStringLiteral("Active"), StageColour::green};
    case RouteStatus::disabled: return {QStringLiteral("Disabled"), StageColour::secondary};
    case RouteStatus::bypassed: return {QStringLiteral("Bypassed"), StageColour::orange};
    case RouteStatus::waiting: return {QStringLiteral("Waiting for device"), StageColour::secondary};
    case RouteStatus::loop: break;
  }
  return {QStringLiteral("Would create a feedback loop"), StageColour::orange};
}

QString groupShortName(MessageGroup group) {
  switch (group) {
    case MessageGroup::notes: return QStringLiteral("Notes");
    case MessageGroup::control: return QStringLiteral("CC");
    case MessageGroup::pitchBend: return QStringLiteral("Bend");
    case MessageGroup::aftertouch: return QStringLiteral("Aftertouch");
    case MessageGroup::program: return QStringLiteral("Program");
    case MessageGroup::sysex: return QStringLiteral("SysEx");
    case MessageGroup::system: break;
  }
  return QStringLiteral("Clock");
}

Stage inputStage(const Route& route, const EndpointInfo* resolved) {
  const std::string& name = resolved != nullptr ? resolved->name : route.input.name;
  return {QStringLiteral("Input"), StageColour::green, QString::fromStdString(name),
          {route.channelIn ? QStringLiteral("Channel %1").arg(*route.channelIn) : QStringLiteral("All channels")}};
}

Stage filterStage(MessageTypeSet types) {
  int passing = 0;
  QStringList blocked;
  for (MessageGroup group : allMessageGroups) {
    if (types.contains(group)) ++passing;
    else blocked << groupShortName(group);
  }
  return {QStringLiteral("Filter"), StageColour::orange,
          QStringLiteral("%1 of %2 types pass").arg(passing).arg(messageGroupCount),
          {blocked.isEmpty() ? QStringLiteral("Passes everything") : QStringLiteral("Blocks ") + blocked.join(QStringLiteral(", "))}};
}

Stage transformStage(const Route& route) {
  QStringList lines;
  if (route.channelOut) lines << QStringLiteral("Channel \u2192 %1").arg(*route.channelOut);
  if (route.transpose != 0)
    lines << QStringLiteral("Transpose ") + QString::fromStdString(signedText(route.transpose)) + QStringLiteral(" semitones");
  if (route.velocityScale != 100) lines << QStringLiteral("Velocity \u00D7 %1%").arg(route.velocityScale);
  if (lines.isEmpty())
    return {QStringLiteral("Transform"), StageColour::bend, QStringLiteral("No changes"),
            {QStringLiteral("Messages pass through as they are")}};
  const auto count = lines.size();
  return {QStringLiteral("Transform"), StageColour::bend,
          QStringLiteral("%1 change%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")), lines};
}

Stage outputStage(const Route& route, const EndpointInfo* resolved) {
  const std::string& name = resolved != nullptr ? resolved->name : route.output.name;
  // The kind text is the matrix's own, for a port as it resolves now.
  MatrixPort port{route.output, resolved != nullptr ? std::optional<EndpointInfo>(*resolved) : std::nullopt};
  return {QStringLiteral("Output"), StageColour::accent, QString::fromStdString(name),
          {QString::fromStdString(port.kindLabel())}};
}

QString noRouteText() { return QStringLiteral("Select a route to see how messages flow through it."); }

}  // namespace korvane::routing
