#pragma once
// The menu commands and their shortcuts: File (Settings…, Quit
// Korvane), View (the modes, Toggle Dark Mode, Show/Hide Sidebar and Pin Mini Monitor) and MIDI (pause, clear, All Notes
// Off, bypass, the Routing Preset submenu and Save). Every shortcut is an
// application-wide shortcut of its action. The screens' help texts name the shortcuts of
// their commands, so the screen's rules define those and the menu binds them.

#include "model/Records.h"
#include "routing/RoutingViewRules.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>

class QMenuBar;

namespace korvane {

class AppModel;

// selectMode: sets the mode unless it is already the current one.
void selectMode(AppModel& model, AppMode mode);
// choosePreset: nothing for the current preset; the pending switch while there are
// unsaved changes; otherwise the switch itself.
void choosePreset(AppModel& model, const QUuid& id);
// Alt+Ctrl with the digit i + 1 for the first nine presets; none for the rest.
using routing::presetShortcut;

namespace shortcuts {
QKeySequence settings();
QKeySequence quit();
QKeySequence toggleDarkMode();
QKeySequence toggleSidebar();
QKeySequence pauseMonitor();
QKeySequence clearLog();
QKeySequence allNotesOff();
QKeySequence bypass();
QKeySequence savePreset();
}  // namespace shortcuts

class AppCommands : public QObject {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> openSettings;
    std::function<void()> quit;
    std::function<void()> toggleAppearance;
    std::function<void()> openMiniMonitor;
  };

  AppCommands(AppModel& model, Actions actions, QObject* parent = nullptr);

  // Fills a menu bar with File, View and MIDI.
  void populate(QMenuBar* menuBar);
  // Every command, for windows without the menu bar: Qt honours an application-wide
  // shortcut only while a widget carrying its action is visible.
  QList<QAction*> allActions() const;

  QAction* toggleDarkModeAction() const { return toggleDarkMode_; }
  QAction* sidebarAction() const { return sidebar_; }
  QAction* pauseAction() const { return pause_; }
  QAction* bypassAction() const { return bypass_; }
  QAction* saveAction() const { return save_; }
  QAction* settingsAction() const { return settings_; }
  QAction* quitAction() const { return quit_; }
  // Reaches the mini monitor where the desktop has no tray.
  QAction* miniMonitorAction() const { return miniMonitor_; }
  QMenu* presetsMenu() const { return presetsMenu_.get(); }

 private:
  QAction* makeAction(const QString& title, const QKeySequence& shortcut, std::function<void()> run);
  // runMenuAction: checks it runs on the main thread, then calls the operation.
  void runMenuAction(const std::function<void(AppModel&)>& operation);
  void refreshTitles();
  void refreshSaveEnabled();
  void rebuildPresets();

  AppModel& model_;
  Actions actions_;
  std::map<AppMode, QAction*> modeActions_;
  QAction* toggleDarkMode_;
  QAction* sidebar_;
  QAction* pause_;
  QAction* clearLog_;
  QAction* allNotesOff_;
  QAction* bypass_;
  QAction* save_;
  QAction* settings_;
  QAction* quit_;
  QAction* miniMonitor_;
  std::unique_ptr<QMenu> presetsMenu_;  // a submenu of the MIDI menu, which doesn't own it
};

}  // namespace korvane
