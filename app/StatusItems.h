#pragma once
// The status bar's items per mode (Part 3.110), as pure functions of plain values so
// tests need no model; statusItems(model) gathers the values from the AppModel.

#include "engine/MessageModel.h"

#include <QKeySequence>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace korvane {

class AppModel;

enum class StatusColor { secondary, green, orange };

struct StatusItem {
  enum class Kind { dot, text, spacer, warning };
  Kind kind = Kind::text;
  QString text;
  StatusColor color = StatusColor::secondary;
  friend bool operator==(const StatusItem&, const StatusItem&) = default;
};
using StatusItems = std::vector<StatusItem>;

struct MonitorStatus {
  bool paused = false;
  int enabledInputs = 0;
  int totalInputs = 0;
  std::int64_t messages = 0;
  std::optional<double> clockBPM;
  std::int64_t dropped = 0;
  std::int64_t capacity = 10000;
  MiddleC middleC = MiddleC::c4;
};

struct SendStatus {
  std::optional<QString> destinationName;  // none: no destination, or none listed with that ID
  std::set<int> heldNoteNumbers;
  MiddleC middleC = MiddleC::c4;
};

struct RoutingStatus {
  bool bypassed = false;
  int activeRoutes = 0;
  int totalRoutes = 0;
  bool hasUnsavedChanges = false;
  QString presetName;
  QKeySequence saveShortcut = QKeySequence(Qt::CTRL | Qt::Key_S);
};

QString middleCText(MiddleC middleC);
// The held notes' names, ascending, joined with one space.
QString heldNoteNames(const std::set<int>& notes, MiddleC middleC);

StatusItems monitorStatusItems(const MonitorStatus& status, const QLocale& locale = QLocale());
StatusItems sendStatusItems(const SendStatus& status);
StatusItems routingStatusItems(const RoutingStatus& status);

// The name of the preset with the current ID, or "Untitled".
QString currentPresetName(const AppModel& model);
// The items of the model's current mode.
StatusItems statusItems(const AppModel& model, MiddleC middleC, const QLocale& locale = QLocale());

}  // namespace korvane
