#pragma once
// Pure rules of the routing page, its toolbar and the preset menu and manager:
// every text that names a preset, a count or a shortcut, and the preset-pick rule.

#include <QKeySequence>
#include <QString>

namespace korvane {
class AppModel;
}

namespace korvane::routing {

// The shortcuts of the routing commands, in Qt's notation: the help texts name them and
// the menu commands bind them.
QKeySequence saveShortcut();
QKeySequence bypassShortcut();
QKeySequence presetShortcut(int index);  // Ctrl+Alt+1 to 9 for the first nine; none after
// A key sequence as the desktop writes it ("Ctrl+S").
QString shortcutText(const QKeySequence& sequence);
// "Ctrl+Alt+1–9".
QString presetShortcutsText();

// The current preset's name, or "Untitled" when no preset has the current ID.
QString currentPresetName(const AppModel& model);

// "Default — Edited" / "Default".
QString presetLabel(const QString& name, bool edited);
// "Preset “Default” — Edited".
QString subtitleText(const QString& name, bool edited);
// "Save changes to “Default” (Ctrl+S)"; without changes, why there is nothing to save.
QString saveHelpText(const QString& name, bool edited);
// "Pause every route at once (Shift+Ctrl+B)" / "Resume all routes (…)".
QString bypassHelpText(bool bypassed);
// "Routing presets (Ctrl+Alt+1–9 to switch)".
QString presetMenuHelpText();
// The empty route list's description: how long routes run, by whether closing the main
// window leaves Korvane running (in the tray) or quits it.
QString noRoutesDescription(bool keepsRunningWhenClosed);
// The help line over the matrix, by whether any working route exists.
QString helpLineText(bool hasRoutes);
// "Saves 1 route with its filters and transforms." / "Saves 3 routes with their …".
QString saveAsNewMessage(qsizetype routeCount);
// "1 route", "3 routes", "0 routes".
QString routeCountText(qsizetype count);
// "Save Changes to “Default”".
QString saveChangesTitle(const QString& name);
// The preset manager's line under its title.
QString managerDescription();
// "Imported 1 preset.", "Imported 3 presets."
QString importedMessage(int count);
QString importFailedMessage(const QString& description);
QString exportFailedMessage(const QString& description);

// What choosing a preset in the menu does.
enum class PresetPick { nothing, askFirst, switchNow };
PresetPick pickPreset(bool isCurrent, bool hasUnsavedChanges);

}  // namespace korvane::routing
