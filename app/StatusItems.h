#pragma once
// The status bar's items per mode, as pure functions of plain values so
// tests need no model; statusItems(model) gathers the values from the AppModel.

#include "components/Colors.h"
#include "engine/MessageModel.h"
#include "routing/RoutingViewRules.h"

#include <QKeySequence>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace korvane {

class AppModel;

struct StatusItem {
  enum class Kind { dot, text, spacer, warning };
  Kind kind = Kind::text;
  QString text;
  StatusColor color = StatusColor::secondary;
  bool isState = false;  // a state the user acts on (the preset's), whatever its colour
  QString toolTip = {};  // empty: none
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
  bool droppedIsMinimum = false;  // some losses were of unknown size, each counted once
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
  QKeySequence saveShortcut = routing::saveShortcut();
};

QString middleCText(MiddleC middleC);
// The held notes' names, ascending, joined with one space.
QString heldNoteNames(const std::set<int>& notes, MiddleC middleC);

StatusItems monitorStatusItems(const MonitorStatus& status, const QLocale& locale = QLocale());
StatusItems sendStatusItems(const SendStatus& status);
StatusItems routingStatusItems(const RoutingStatus& status);

// The order in which the items keep their room when the bar is short of it, most
// important first: the state (the dot item, then the coloured items such as the dropped
// count, and the items marked as state such as the preset's), then the plain items
// before the spacer, then the trailing details. The spacer takes no part.
std::vector<std::size_t> statusItemImportance(const StatusItems& items);
// The width each item gets (0: left out) in `available` pixels, given each item's
// natural width and the spacing between shown items. Items get their natural width in
// order of importance; the first that doesn't fit is cut (its text ends in "…") when at
// least `minimumCut` pixels are left for it, or always when it is the most important,
// and every less important item is left out.
std::vector<int> statusItemWidths(const StatusItems& items, const std::vector<int>& natural, int available,
                                  int spacing, int minimumCut);

// The name of the preset with the current ID, or "Untitled".
QString currentPresetName(const AppModel& model);
// The items of the model's current mode.
StatusItems statusItems(const AppModel& model, MiddleC middleC, const QLocale& locale = QLocale());

}  // namespace korvane
