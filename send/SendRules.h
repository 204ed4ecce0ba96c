#pragma once
// Pure rules of the Send screen's frame and controls: the two width rules that
// rearrange it, the window subtitle, the slider rounding, the control-change texts,
// the pads' column count, active state and notes text, and the destination lookup.

#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Endpoints.h"
#include "engine/MessageModel.h"
#include "model/Records.h"

namespace korvane::send {

// Stack the pads and control-change cards when the content inside the 24-point
// paddings is narrower than 696 points.
bool shouldStackCards(double scrollWidth);
// Control boxes per row: (width + 12) / 202, truncated, within 1 to 4.
int controlColumnCount(double gridWidth);
// The least grid width that takes `columns` boxes per row.
int controlGridWidth(int columns);
// Pads per row: (width + 10) / 114, truncated, at least 1.
int padColumnCount(double width);

// "Ch 1 · Vel 100" while the destination is listed, else "No destination".
QString subtitleText(bool destinationListed, int channel, int velocity);
QString noteLengthLabel(NoteLength length);

// A continuous slider's value as the model stores it: the nearest integer, halves
// away from zero; none when that equals the current value (nothing is written).
int roundedSliderValue(double value);
std::optional<int> sliderWrite(double sliderValue, int current);

// The listed Send destination: the first output with that unique ID.
const EndpointInfo* listedDestination(const std::vector<EndpointInfo>& outputs, std::optional<std::int32_t> id);

// The controller menu's title: the controller's name, or "Undefined".
QString controllerMenuTitle(int number);
// "74 · Brightness".
QString controllerMenuItemText(int number, const std::string& name);
// "Send CC 74".
QString sendCCLabel(int number);

// The All Notes Off command's shortcut, and the toolbar button's help text naming it.
QKeySequence allNotesOffShortcut();
QString allNotesOffHelpText();

// A pad lights while every one of its notes is held (on any channel or output).
bool isPadActive(const Pad& pad, const std::vector<HeldNote>& held);
// The notes as names joined by single spaces: "C4 E4 G4".
QString notesText(const std::vector<int>& notes, MiddleC middleC);
// The text split at spaces and commas, empty pieces dropped.
std::vector<QString> splitTokens(const QString& text);
// The notes a pad takes from a notes text: every token a note name or number, at
// least one, the first eight kept; none when the text isn't wholly valid.
std::optional<std::vector<int>> parseNotesText(const QString& text, MiddleC middleC);

}  // namespace korvane::send
