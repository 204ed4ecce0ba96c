/*
 * Turns the route inspector's stored values into display texts, stepper and slider steps, a
 * changed message-group set and the loop footer, each as a free function of plain values with no
 * widget state. Every text goes through QCoreApplication::translate under the RouteInspectorRules
 * context.
 */
#include "routing/RouteInspectorRules.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "engine/TextForms.h"

namespace korvane::routing {

QString transposeText(int transpose) {
  return QCoreApplication::translate("RouteInspectorRules", "%1 st", "semitones")
      .arg(QString::fromStdString(signedText(transpose)));
}

QString velocityText(int velocityScale) {
  return QCoreApplication::translate("RouteInspectorRules", "%1%", "velocity scale in percent").arg(velocityScale);
}

QString channelItemText(int channel) { return QCoreApplication::translate("RouteInspectorRules", "Channel %1").arg(channel); }

int steppedTranspose(int stored, int delta) {
  // Widened to long long so a stored value near the int limits plus a delta cannot overflow before
  // the clamp; stored 60 with delta -1 gives 59, clamped to 48, and stored -50 with delta +1 gives
  // -48.
  const long long next = static_cast<long long>(stored) + delta;
  return static_cast<int>(std::clamp<long long>(next, transposeMinimum, transposeMaximum));
}

bool canStepTranspose(int stored, int delta) {
  // Only the sign of delta matters: at 48 an up step is refused and a down step allowed; a delta
  // of 0 is treated as a down step.
  return delta > 0 ? stored < transposeMaximum : stored > transposeMinimum;
}

int velocityScaleForSlider(double value) {
  const double clamped = std::clamp(value, double(velocityMinimum), double(velocityMaximum));
  // Clamped before rounding, so 10 becomes 25 and 250 becomes 200; 112.4 / 5 = 22.48 rounds to 22,
  // giving 110.
  return static_cast<int>(std::round(clamped / 5.0)) * 5;  // std::round takes halves away from zero
}

int sliderPosition(int velocityScale) { return std::clamp(velocityScale, velocityMinimum, velocityMaximum); }

MessageTypeSet withGroup(MessageTypeSet types, MessageGroup group, bool on) {
  if (on) types.insert(group);
  else types.remove(group);
  return types;
}

QString loopFooterText(const std::optional<std::string>& warning) {
  // With no warning text the generic loop sentence is used, so the footer always has a reason
  // ahead of its guidance.
  const QString reason = warning ? QString::fromStdString(*warning)
                                 : QCoreApplication::translate("RouteInspectorRules", "This route would create a feedback loop");
  return QCoreApplication::translate("RouteInspectorRules",
                                     "%1. It won't run until you turn off or delete a route in the loop.")
      .arg(reason);
}

}  // namespace korvane::routing
