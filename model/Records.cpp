/*
 * Builds the default persisted state (one empty "Default" route preset and eight pads) and
 * converts app modes and note lengths to and from their stored raw values and display labels.
 */
#include "model/Records.h"

#include <QCoreApplication>

namespace korvane {

const std::vector<Pad>& defaultPads() {
  // Built once per process, so every call returns the same pads with the same UUIDs.
  static const std::vector<Pad> pads = [] {
    const std::vector<std::pair<const char*, std::vector<int>>> table = {
        {"C major", {60, 64, 67}}, {"A minor", {57, 60, 64}}, {"F major", {53, 57, 60}},
        {"G major", {55, 59, 62}}, {"Kick", {36}},            {"Snare", {38}},
        {"Closed hat", {42}},      {"Middle C", {60}}};
    std::vector<Pad> list;
    for (const auto& [name, notes] : table) list.push_back(Pad{QUuid::createUuid(), name, notes});
    return list;
  }();
  return pads;
}

PersistedState defaultPersistedState() {
  PersistedState state;
  // The preset gets a new UUID on each call, unlike the pads.
  state.presets.push_back(RoutePreset{QUuid::createUuid(), "Default", {}});
  state.pads = defaultPads();
  return state;
}

std::string MatrixPort::kindLabel() const {
  // The "PortKind" context matches the one used where the kind texts are listed, so the same
  // translation is found.
  if (!info) return QCoreApplication::translate("PortKind", "Offline").toStdString();
  // The kinds' texts are listed for translation where the screens name them (components/PortKindText).
  return QCoreApplication::translate("PortKind", kindDisplayText(info->kind).data()).toStdString();
}

// The fallback "monitor" covers a value outside the listed cases.
std::string_view rawValue(AppMode mode) {
  switch (mode) {
    case AppMode::monitor: return "monitor";
    case AppMode::send: return "send";
    case AppMode::routing: return "routing";
  }
  return "monitor";
}

// A case-sensitive inverse of rawValue: "send" gives send, while "Send" or "" give nullopt.
std::optional<AppMode> appModeFromRaw(std::string_view text) {
  for (auto mode : allAppModes)
    if (rawValue(mode) == text) return mode;
  return std::nullopt;
}

// Matches only the exact millisecond values of the listed lengths; 300 gives nullopt.
std::optional<NoteLength> noteLengthFromRaw(int milliseconds) {
  for (auto length : allNoteLengths)
    if (rawValue(length) == milliseconds) return length;
  return std::nullopt;
}

std::string_view label(NoteLength length) {
  switch (length) {
    case NoteLength::hold: return "While held";
    case NoteLength::ms100: return "100 ms";
    case NoteLength::ms250: return "250 ms";
    case NoteLength::ms500: return "500 ms";
    case NoteLength::second: return "1 second";
  }
  return "While held";
}

}  // namespace korvane
