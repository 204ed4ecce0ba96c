#include "routing/RoutingViewRules.h"

#include "model/AppModel.h"

namespace korvane::routing {

QKeySequence saveShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_S); }
QKeySequence bypassShortcut() { return QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_B); }

QKeySequence presetShortcut(int index) {
  if (index < 0 || index > 8) return {};
  return QKeySequence(Qt::ALT | Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index));
}

QString shortcutText(const QKeySequence& sequence) { return sequence.toString(QKeySequence::NativeText); }

QString presetShortcutsText() {
  // The first shortcut's text with its digit widened to the range.
  QString first = shortcutText(presetShortcut(0));
  first.chop(1);
  return first + QStringLiteral("1\u20139");
}

QString currentPresetName(const AppModel& model) {
  const RoutePreset* preset = model.currentPreset();
  return preset != nullptr ? QString::fromStdString(preset->name) : QStringLiteral("Untitled");
}

QString presetLabel(const QString& name, bool edited) {
  return edited ? name + QStringLiteral(" \u2014 Edited") : name;
}

QString subtitleText(const QString& name, bool edited) {
  return QStringLiteral("Preset \u201C") + name + QStringLiteral("\u201D") +
         (edited ? QStringLiteral(" \u2014 Edited") : QString());
}

QString saveHelpText(const QString& name) {
  return QStringLiteral("Save changes to \u201C") + name + QStringLiteral("\u201D (") + shortcutText(saveShortcut()) +
         QLatin1Char(')');
}

QString bypassHelpText(bool bypassed) {
  return (bypassed ? QStringLiteral("Resume all routes (") : QStringLiteral("Pause every route at once (")) +
         shortcutText(bypassShortcut()) + QLatin1Char(')');
}

QString presetMenuHelpText() {
  return QStringLiteral("Routing presets (") + presetShortcutsText() + QStringLiteral(" to switch)");
}

QString helpLineText(bool hasRoutes) {
  return hasRoutes ? QStringLiteral("Click a cell to connect or disconnect. Right-click a route to edit or delete it.")
                   : QStringLiteral("Inputs run down the left and outputs across the top. Click a cell to connect them.");
}

QString saveAsNewMessage(qsizetype routeCount) {
  if (routeCount == 1) return QStringLiteral("Saves 1 route with its filters and transforms.");
  return QStringLiteral("Saves %1 routes with their filters and transforms.").arg(routeCount);
}

QString routeCountText(qsizetype count) {
  return QStringLiteral("%1 route%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString saveChangesTitle(const QString& name) {
  return QStringLiteral("Save Changes to \u201C") + name + QStringLiteral("\u201D");
}

QString managerDescription() {
  return QStringLiteral("Rename a preset by editing its name. Drag to reorder; the first nine switch with ") +
         presetShortcutsText() + QLatin1Char('.');
}

QString importedMessage(int count) {
  return QStringLiteral("Imported %1 preset%2.").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString importFailedMessage(const QString& description) { return QStringLiteral("Couldn't import: ") + description; }
QString exportFailedMessage(const QString& description) { return QStringLiteral("Couldn't export: ") + description; }

PresetPick pickPreset(bool isCurrent, bool hasUnsavedChanges) {
  if (isCurrent) return PresetPick::nothing;
  return hasUnsavedChanges ? PresetPick::askFirst : PresetPick::switchNow;
}

}  // namespace korvane::routing
