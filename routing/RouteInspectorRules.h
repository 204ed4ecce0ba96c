#pragma once
// Pure rules of the route inspector: value texts, the stepper and slider steps,
// the message-group toggles and the loop footer.

#include <QString>

#include <optional>
#include <string>

#include "components/MessageGroupText.h"
#include "engine/MessageModel.h"

namespace korvane::routing {

inline constexpr int transposeMinimum = -48, transposeMaximum = 48;
inline constexpr int velocityMinimum = 25, velocityMaximum = 200;

// "+5 st", "-12 st", "0 st".
QString transposeText(int transpose);
// "100%" (the stored value, whatever the slider can show).
QString velocityText(int velocityScale);
// "Channel 5".
QString channelItemText(int channel);
// The stored transpose after one stepper step; a stored value outside the range
// moves into it and never further out.
int steppedTranspose(int stored, int delta);
bool canStepTranspose(int stored, int delta);
// A slider value stored in steps of 5, halves away from zero: 112.4 → 110, 112.5 → 115.
int velocityScaleForSlider(double value);
// The slider position for a stored value (the slider's own range).
int sliderPosition(int velocityScale);

MessageTypeSet withGroup(MessageTypeSet types, MessageGroup group, bool on);

// The orange footer under the Enabled switch of a looping route.
QString loopFooterText(const std::optional<std::string>& warning);

}  // namespace korvane::routing
