/*
 * Builds the status bar's items for each mode and decides how much room each gets. statusItems
 * reads the AppModel into a MonitorStatus, SendStatus or RoutingStatus and passes it to the
 * matching builder. Each builder returns the left items, a spacer, then the trailing ones, with
 * texts translated under the StatusBar context. statusItemImportance ranks the items.
 * statusItemWidths then hands out the available pixels in that order, cutting at most one item and
 * leaving out every one after it.
 */
#include "app/StatusItems.h"

#include "engine/TextForms.h"
#include "model/AppModel.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace korvane {

namespace {
// An empty type whose only use is tr() under the StatusBar context, so these texts translate as
// the status bar's.
struct Texts {
  Q_DECLARE_TR_FUNCTIONS(StatusBar)
};
}  // namespace

// Any value other than c3 reads as C4.
QString middleCText(MiddleC middleC) { return middleC == MiddleC::c3 ? QStringLiteral("C3") : QStringLiteral("C4"); }

QString heldNoteNames(const std::set<int>& notes, MiddleC middleC) {
  QStringList names;
  // std::set iterates ascending and holds no duplicates, so each note is named once, lowest first.
  for (int note : notes) names << QString::fromStdString(noteName(note, middleC));
  return names.join(QLatin1Char(' '));
}

StatusItems monitorStatusItems(const MonitorStatus& status, const QLocale& locale) {
  using Kind = StatusItem::Kind;
  StatusItems items;
  // The dot item comes first in every mode and always ranks highest.
  items.push_back({Kind::dot, status.paused ? Texts::tr("Paused") : Texts::tr("Listening"),
                   status.paused ? StatusColor::orange : StatusColor::green});
  items.push_back({Kind::text, Texts::tr("%1 of %2 inputs").arg(status.enabledInputs).arg(status.totalInputs),
                   StatusColor::secondary});
  // locale.toString gives the count the user's digit grouping.
  items.push_back({Kind::text, Texts::tr("%1 messages").arg(locale.toString(static_cast<qlonglong>(status.messages))),
                   StatusColor::secondary});
  // Shown only while the model has a clock tempo, with one decimal.
  if (status.clockBPM)
    items.push_back({Kind::text, Texts::tr("Clock %1 BPM").arg(locale.toString(*status.clockBPM, 'f', 1)),
                     StatusColor::secondary});
  items.push_back({Kind::spacer, {}, StatusColor::secondary});
  // Shown only from 1 up. Being orange, it ranks with the state; it carries a tooltip only when
  // the count is a minimum.
  if (status.dropped >= 1) {
    const QString count = locale.toString(static_cast<qlonglong>(status.dropped));
    items.push_back({Kind::warning, Texts::tr("%1 dropped").arg(count), StatusColor::orange, false,
                     status.droppedIsMinimum
                         ? Texts::tr("At least %1 messages were lost. Korvane couldn't read how many the ALSA "
                                     "sequencer threw away when its input queue overflowed, so each such overflow "
                                     "counts as one until it can.")
                               .arg(count)
                         : QString()});
  }
  // Plain and after the spacer, this is monitor mode's least important item and the first to give
  // way.
  items.push_back({Kind::text,
                   Texts::tr("Buffer %1 · Middle C = %2")
                       .arg(locale.toString(static_cast<qlonglong>(status.capacity)), middleCText(status.middleC)),
                   StatusColor::secondary});
  return items;
}

StatusItems sendStatusItems(const SendStatus& status) {
  using Kind = StatusItem::Kind;
  StatusItems items;
  // Empty both when no destination is set and when no listed output has its ID; both read as "No
  // destination".
  if (status.destinationName)
    items.push_back({Kind::dot, Texts::tr("Sending to %1").arg(*status.destinationName), StatusColor::green});
  else
    items.push_back({Kind::dot, Texts::tr("No destination"), StatusColor::secondary});
  items.push_back({Kind::text,
                   status.heldNoteNumbers.empty()
                       ? Texts::tr("No notes held")
                       : Texts::tr("Holding %1").arg(heldNoteNames(status.heldNoteNumbers, status.middleC)),
                   StatusColor::secondary});
  items.push_back({Kind::spacer, {}, StatusColor::secondary});
  items.push_back({Kind::text, Texts::tr("Middle C = %1").arg(middleCText(status.middleC)), StatusColor::secondary});
  return items;
}

StatusItems routingStatusItems(const RoutingStatus& status) {
  using Kind = StatusItem::Kind;
  StatusItems items;
  // Bypass replaces the route count rather than adding to it, and turns the dot orange.
  if (status.bypassed)
    items.push_back({Kind::dot, Texts::tr("All routes bypassed"), StatusColor::orange});
  else
    items.push_back({Kind::dot, Texts::tr("%1 of %2 routes active").arg(status.activeRoutes).arg(status.totalRoutes),
                     StatusColor::green});
  // Constant: nothing in RoutingStatus switches it.
  items.push_back({Kind::text, Texts::tr("Loop protection on"), StatusColor::secondary});
  items.push_back({Kind::spacer, {}, StatusColor::secondary});
  // Saved or not, the preset's state keeps its room before "Loop protection on".
  if (status.hasUnsavedChanges)
    items.push_back({Kind::text,
                     Texts::tr("Preset “%1” has unsaved changes. Press %2 to save")
                         .arg(status.presetName, status.saveShortcut.toString(QKeySequence::NativeText)),
                     StatusColor::orange, true});
  else
    items.push_back({Kind::text, Texts::tr("Preset “%1” saved").arg(status.presetName), StatusColor::secondary, true});
  return items;
}

std::vector<std::size_t> statusItemImportance(const StatusItems& items) {
  using Kind = StatusItem::Kind;
  const auto spacer =
      std::find_if(items.begin(), items.end(), [](const StatusItem& item) { return item.kind == Kind::spacer; });
  // Without a spacer this is items.size(), so every plain item ranks as before the spacer.
  const auto spacerIndex = static_cast<std::size_t>(spacer - items.begin());
  // Ranks: 0 the dot, 1 coloured or marked state, 2 plain before the spacer, 3 plain after it.
  auto rank = [&](std::size_t index) {
    const StatusItem& item = items[index];
    if (item.kind == Kind::dot) return 0;
    if (item.color != StatusColor::secondary || item.isState) return 1;
    return index < spacerIndex ? 2 : 3;
  };
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind != Kind::spacer) order.push_back(i);
  // stable_sort keeps equal ranks in item order. Example: dot, inputs, messages, spacer, dropped,
  // buffer give the order 0, 4, 1, 2, 5.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
  return order;
}

std::vector<int> statusItemWidths(const StatusItems& items, const std::vector<int>& natural, int available,
                                  int spacing, int minimumCut) {
  std::vector<int> widths(items.size(), 0);
  // Negative room counts as none.
  int remaining = std::max(0, available);
  bool first = true;
  for (const std::size_t index : statusItemImportance(items)) {
    // The first placed item needs no gap before it; each later one pays spacing.
    const int gap = first ? 0 : spacing;
    // An index past the natural widths wants 0.
    const int wanted = index < natural.size() ? natural[index] : 0;
    if (gap + wanted <= remaining) {
      widths[index] = wanted;
      remaining -= gap + wanted;
      first = false;
      continue;
    }
    // Example: 200 pixels, natural widths 100 and 120, spacing 16: the first gets 100, then left =
    // 100 - 16 = 84, at least 48, so the second is cut to 84.
    const int left = remaining - gap;
    // Cut when enough is left, or in any case when nothing is placed yet (max keeps it at 0 if
    // even that is negative); the break leaves every later item at 0.
    if (first || left >= minimumCut) widths[index] = std::max(0, left);
    break;
  }
  return widths;
}

QString currentPresetName(const AppModel& model) {
  for (const RoutePreset& preset : model.presets())
    if (preset.id == model.currentPresetID()) return QString::fromStdString(preset.name);
  return Texts::tr("Untitled");
}

StatusItems statusItems(const AppModel& model, MiddleC middleC, const QLocale& locale) {
  switch (model.mode()) {
    case AppMode::monitor: {
      MonitorStatus status;
      status.paused = model.monitorPaused();
      status.totalInputs = static_cast<int>(model.inputs().size());
      // Enabled means not in the monitor's disabled set; a disabled ID with no listed input lowers
      // no count.
      status.enabledInputs = static_cast<int>(std::count_if(model.inputs().begin(), model.inputs().end(), [&](const EndpointInfo& input) {
        return !model.monitorDisabledInputs().contains(input.uniqueID);
      }));
      // The log's current size; its capacity below is the buffer shown.
      status.messages = static_cast<std::int64_t>(model.log().size());
      status.clockBPM = model.clockBPM();
      status.dropped = model.droppedMessages();
      status.droppedIsMinimum = model.droppedIsMinimum();
      status.capacity = model.log().capacity();
      status.middleC = middleC;
      return monitorStatusItems(status, locale);
    }
    case AppMode::send: {
      SendStatus status;
      // Without a set ID, or with one no listed output has, destinationName stays empty.
      if (const auto id = model.sendDestinationID()) {
        for (const EndpointInfo& output : model.outputs())
          if (output.uniqueID == *id) {
            status.destinationName = QString::fromStdString(output.name);
            break;
          }
      }
      status.heldNoteNumbers = model.heldNoteNumbers();
      status.middleC = middleC;
      return sendStatusItems(status);
    }
    case AppMode::routing: {
      RoutingStatus status;
      status.bypassed = model.routingBypassed();
      status.totalRoutes = static_cast<int>(model.routes().size());
      const auto statuses = model.routeStatuses(model.routes());
      // Counts only routes the model reports as RouteStatus::active.
      status.activeRoutes = static_cast<int>(std::count(statuses.begin(), statuses.end(), RouteStatus::active));
      status.hasUnsavedChanges = model.hasUnsavedChanges();
      status.presetName = currentPresetName(model);
      return routingStatusItems(status);
    }
  }
  // Reached only for a mode outside the three cases: no items, so the bar paints just its
  // background.
  return {};
}

}  // namespace korvane
