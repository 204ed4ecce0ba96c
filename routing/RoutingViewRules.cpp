/*
 * Pure functions shared by the routing view, the preset menu and the dialogs: key sequences for
 * the routing commands, translated texts in the "RoutingViewRules" context, and the rule for
 * choosing a preset. Texts that name a preset, a count or a shortcut fill them in with
 * QString::arg. Count texts use the singular only for exactly 1.
 */
#include "routing/RoutingViewRules.h"

#include <QCoreApplication>

#include "model/AppModel.h"

namespace korvane::routing {

QKeySequence saveShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_S); }
QKeySequence bypassShortcut() { return QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_B); }

QKeySequence presetShortcut(int index) {
  // Out-of-range indices get an empty sequence. Index 0 maps to Key_1 and index 8 to Key_9,
  // because the digit keys have consecutive codes.
  if (index < 0 || index > 8) return {};
  return QKeySequence(Qt::ALT | Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index));
}

QString shortcutText(const QKeySequence& sequence) { return sequence.toString(QKeySequence::NativeText); }

QString presetShortcutsText() {
  // The first shortcut's text with its digit widened to the range.
  QString first = shortcutText(presetShortcut(0));
  // Drops the trailing digit. For example, "Ctrl+Alt+1" becomes "Ctrl+Alt+" and then
  // "Ctrl+Alt+1–9".
  first.chop(1);
  return first + QStringLiteral("1\u20139");
}

QString currentPresetName(const AppModel& model) {
  const RoutePreset* preset = model.currentPreset();
  // With no preset for the current ID the name is "Untitled". The stored std::string is read as
  // UTF-8.
  return preset != nullptr ? QString::fromStdString(preset->name) : QCoreApplication::translate("RoutingViewRules", "Untitled");
}

QString presetLabel(const QString& name, bool edited) {
  // The third argument to translate is the translators' disambiguation, here naming what %1 holds.
  return edited ? QCoreApplication::translate("RoutingViewRules", "%1 \u2014 Edited", "preset name").arg(name) : name;
}

QString subtitleText(const QString& name, bool edited) {
  return edited ? QCoreApplication::translate("RoutingViewRules", "Preset \u201C%1\u201D \u2014 Edited").arg(name)
                : QCoreApplication::translate("RoutingViewRules", "Preset \u201C%1\u201D").arg(name);
}

QString saveHelpText(const QString& name, bool edited) {
  if (!edited)
    return QCoreApplication::translate("RoutingViewRules", "Nothing to save: the routes are as \u201C%1\u201D has them",
                                       "preset name")
        .arg(name);
  // The two-argument arg fills %1 and %2 in one pass, so a preset name containing "%2" is not
  // itself substituted.
  return QCoreApplication::translate("RoutingViewRules", "Save changes to \u201C%1\u201D (%2)", "preset name, shortcut")
      .arg(name, shortcutText(saveShortcut()));
}

QString bypassHelpText(bool bypassed) {
  // Both variants take the shortcut as %1, so one arg call serves either.
  return (bypassed ? QCoreApplication::translate("RoutingViewRules", "Resume all routes (%1)")
                   : QCoreApplication::translate("RoutingViewRules", "Pause every route at once (%1)"))
      .arg(shortcutText(bypassShortcut()));
}

QString presetMenuHelpText() {
  return QCoreApplication::translate("RoutingViewRules", "Routing presets (%1 to switch)").arg(presetShortcutsText());
}

QString noRoutesDescription(bool keepsRunningWhenClosed) {
  // The choice follows whether closing the main window quits the app.
  return keepsRunningWhenClosed
             ? QCoreApplication::translate("RoutingViewRules",
                                           "Click a cell in the matrix to connect an input to an output. Routes keep "
                                           "running while the app is open, even with the window closed.")
             : QCoreApplication::translate("RoutingViewRules",
                                           "Click a cell in the matrix to connect an input to an output. Routes run "
                                           "while this window is open: closing it quits Korvane.");
}

QString helpLineText(bool hasRoutes) {
  // Which sentence to show depends on whether any route exists.
  return hasRoutes ? QCoreApplication::translate(
                         "RoutingViewRules", "Click a cell to connect or disconnect. Right-click a route to edit or delete it.")
                   : QCoreApplication::translate(
                         "RoutingViewRules", "Inputs run down the left and outputs across the top. Click a cell to connect them.");
}

QString saveAsNewMessage(qsizetype routeCount) {
  // Only exactly 1 gets the singular; 0 gives "Saves 0 routes with their filters and transforms."
  if (routeCount == 1) return QCoreApplication::translate("RoutingViewRules", "Saves 1 route with its filters and transforms.");
  return QCoreApplication::translate("RoutingViewRules", "Saves %1 routes with their filters and transforms.").arg(routeCount);
}

QString routeCountText(qsizetype count) {
  // A count of 0 takes the plural form, "0 routes".
  if (count == 1) return QCoreApplication::translate("RoutingViewRules", "1 route");
  return QCoreApplication::translate("RoutingViewRules", "%1 routes").arg(count);
}

QString saveChangesTitle(const QString& name) {
  return QCoreApplication::translate("RoutingViewRules", "Save Changes to \u201C%1\u201D").arg(name);
}

QString managerDescription() {
  // Names the same Ctrl+Alt+1–9 range as the preset menu's tooltip.
  return QCoreApplication::translate("RoutingViewRules",
                                     "Rename a preset by editing its name. Drag to reorder; the first nine switch with %1.")
      .arg(presetShortcutsText());
}

QString importedMessage(int count) {
  // As with the route counts, only 1 is singular.
  if (count == 1) return QCoreApplication::translate("RoutingViewRules", "Imported 1 preset.");
  return QCoreApplication::translate("RoutingViewRules", "Imported %1 presets.").arg(count);
}

QString importFailedMessage(const QString& description) {
  return QCoreApplication::translate("RoutingViewRules", "Couldn't import: %1").arg(description);
}
QString exportFailedMessage(const QString& description) {
  return QCoreApplication::translate("RoutingViewRules", "Couldn't export: %1").arg(description);
}

PresetPick pickPreset(bool isCurrent, bool hasUnsavedChanges) {
  // The current preset does nothing even when there are unsaved changes. Another preset asks first
  // if there are changes and switches at once otherwise.
  if (isCurrent) return PresetPick::nothing;
  return hasUnsavedChanges ? PresetPick::askFirst : PresetPick::switchNow;
}

}  // namespace korvane::routing
