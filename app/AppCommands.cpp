/*
 * Builds the application's commands as QActions, binds each to an application-wide shortcut, and
 * places them in File, View and MIDI menus on request. Mode, sidebar and pause actions call the
 * model directly. Clear Log, All Notes Off, bypass and Save go through runMenuAction, which calls
 * the model only on the main thread. Settings, Quit, dark mode and the mini monitor call back into
 * the owner through the Actions callbacks. Model signals keep the toggles' titles, Save's enabled
 * state and the preset submenu in step, and the constructor runs each refresh once so the actions
 * start out right.
 */
#include "app/AppCommands.h"

#include "app/MainWindow.h"
#include "app/ModePicker.h"
#include "model/AppModel.h"
#include "monitor/MonitorViewRules.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QThread>

namespace korvane {

void selectMode(AppModel& model, AppMode mode) {
  // Returning early means choosing the mode already shown never calls setMode.
  if (model.mode() == mode) return;
  model.setMode(mode);
}

void choosePreset(AppModel& model, const QUuid& id) {
  if (id == model.currentPresetID()) return;
  // With unsaved changes only the pending id is recorded; MainWindow's preset dialog watches
  // pendingPresetSwitch and then saves and switches, switches, or drops it.
  if (model.hasUnsavedChanges()) {
    model.setPendingPresetSwitch(id);
    return;
  }
  model.switchPreset(id);
}

namespace shortcuts {
QKeySequence settings() { return QKeySequence(Qt::CTRL | Qt::Key_Comma); }
QKeySequence quit() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }
QKeySequence toggleDarkMode() { return QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_D); }
// These come from the views that own them, so changing a binding there moves the menu's binding
// too.
QKeySequence toggleSidebar() { return MainWindow::sidebarShortcut(); }
QKeySequence pauseMonitor() { return monitor::pauseShortcut(); }
QKeySequence clearLog() { return monitor::clearShortcut(); }
QKeySequence allNotesOff() { return QKeySequence(Qt::CTRL | Qt::Key_Period); }
QKeySequence bypass() { return routing::bypassShortcut(); }
QKeySequence savePreset() { return routing::saveShortcut(); }
}  // namespace shortcuts

AppCommands::AppCommands(AppModel& model, Actions actions, QObject* parent)
    : QObject(parent), model_(model), actions_(std::move(actions)) {
  // The mode is captured by value, so each action selects its own mode; modeActions_ ends up with
  // one entry per element of allAppModes.
  for (AppMode mode : allAppModes)
    modeActions_[mode] = makeAction(modeLabel(mode).title, modeShortcut(mode), [this, mode] { selectMode(model_, mode); });
  toggleDarkMode_ = makeAction(tr("Toggle Dark Mode"), shortcuts::toggleDarkMode(), [this] {
    // An empty callback in Actions turns the command into a no-op instead of a call through an
    // empty std::function.
    if (actions_.toggleAppearance) actions_.toggleAppearance();
  });
  // Created without text; refreshTitles at the end of the constructor names it from the model's
  // state.
  sidebar_ = makeAction(QString(), shortcuts::toggleSidebar(), [this] { model_.setShowSidebar(!model_.showSidebar()); });
  pause_ = makeAction(QString(), shortcuts::pauseMonitor(), [this] { model_.setMonitorPaused(!model_.monitorPaused()); });
  clearLog_ = makeAction(tr("Clear Log"), shortcuts::clearLog(), [this] { runMenuAction([](AppModel& m) { m.clearLog(); }); });
  allNotesOff_ = makeAction(tr("All Notes Off"), shortcuts::allNotesOff(),
                            [this] { runMenuAction([](AppModel& m) { m.allNotesOff(); }); });
  bypass_ = makeAction(QString(), shortcuts::bypass(), [this] { runMenuAction([](AppModel& m) { m.toggleBypass(); }); });
  save_ = makeAction(tr("Save Routing Preset"), shortcuts::savePreset(),
                     [this] { runMenuAction([](AppModel& m) { m.saveCurrentPreset(); }); });
  settings_ = makeAction(tr("Settings…"), shortcuts::settings(), [this] {
    if (actions_.openSettings) actions_.openSettings();
  });
  // The menu role lets Qt move this item to the platform's standard place for preferences, where
  // it has one.
  settings_->setMenuRole(QAction::PreferencesRole);
  quit_ = makeAction(tr("Quit Korvane"), shortcuts::quit(), [this] {
    if (actions_.quit) actions_.quit();
  });
  quit_->setMenuRole(QAction::QuitRole);
  // An empty QKeySequence leaves this action without a shortcut.
  miniMonitor_ = makeAction(tr("Pin Mini Monitor"), QKeySequence(), [this] {
    if (actions_.openMiniMonitor) actions_.openMiniMonitor();
  });
  presetsMenu_ = std::make_unique<QMenu>(tr("Routing Preset"));

  connect(&model_, &AppModel::showSidebarChanged, this, &AppCommands::refreshTitles);
  connect(&model_, &AppModel::monitorPausedChanged, this, &AppCommands::refreshTitles);
  connect(&model_, &AppModel::routingBypassedChanged, this, &AppCommands::refreshTitles);
  // Whether there is anything to save depends on the routes, the preset list and the current
  // preset, so any of the three re-checks Save.
  for (auto signal : {&AppModel::routesChanged, &AppModel::presetsChanged, &AppModel::currentPresetIDChanged})
    connect(&model_, signal, this, &AppCommands::refreshSaveEnabled);
  connect(&model_, &AppModel::presetsChanged, this, &AppCommands::rebuildPresets);
  // Runs every refresh once, since the signals only report later changes.
  refreshTitles();
  refreshSaveEnabled();
  rebuildPresets();
}

QAction* AppCommands::makeAction(const QString& title, const QKeySequence& shortcut, std::function<void()> run) {
  // Parented to this object, so each action lives until this object is destroyed or, for preset
  // actions, a rebuild deletes it.
  auto* action = new QAction(title, this);
  action->setShortcut(shortcut);
  // ApplicationShortcut lets the key fire from any window showing a widget that carries the
  // action.
  action->setShortcutContext(Qt::ApplicationShortcut);
  connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
  return action;
}

void AppCommands::runMenuAction(const std::function<void(AppModel&)>& operation) {
  Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
  // The assert stops debug builds; in release builds an off-thread call does nothing.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
  operation(model_);
}

void AppCommands::refreshTitles() {
  // Each title names the opposite of the current state: with the monitor paused, pause_ reads
  // "Resume Monitor".
  sidebar_->setText(model_.showSidebar() ? tr("Hide Sidebar") : tr("Show Sidebar"));
  pause_->setText(model_.monitorPaused() ? tr("Resume Monitor") : tr("Pause Monitor"));
  bypass_->setText(model_.routingBypassed() ? tr("Resume Routing") : tr("Bypass All Routes"));
}

// Save is enabled only while the model reports unsaved changes.
void AppCommands::refreshSaveEnabled() { save_->setEnabled(model_.hasUnsavedChanges()); }

void AppCommands::rebuildPresets() {
  for (QAction* old : presetsMenu_->actions()) {
    presetsMenu_->removeAction(old);
    // deleteLater defers destruction to the event loop, so an action whose own signal led here
    // isn't destroyed while that call is still running.
    old->deleteLater();
  }
  // Position in the list picks the shortcut: the third preset (index 2) gets Alt+Ctrl+3, and a
  // tenth or later preset gets none.
  int index = 0;
  for (const RoutePreset& preset : model_.presets()) {
    // The preset's name is shown verbatim; "&" would otherwise mark a mnemonic.
    QString title = QString::fromStdString(preset.name);
    // A preset named "Keys & Pads" becomes "Keys && Pads", which the menu shows with a single
    // ampersand.
    title.replace(QLatin1Char('&'), QLatin1String("&&"));
    const QUuid id = preset.id;
    // Only the id is captured, not the preset, so the action stays valid when the model's preset
    // list changes.
    QAction* action = makeAction(title, presetShortcut(index), [this, id] { choosePreset(model_, id); });
    // The id is also kept as the action's data, so code holding only the QAction can tell which
    // preset it stands for.
    action->setData(id);
    presetsMenu_->addAction(action);
    ++index;
  }
}

QList<QAction*> AppCommands::allActions() const {
  QList<QAction*> actions;
  for (AppMode mode : allAppModes) actions << modeActions_.at(mode);
  actions << toggleDarkMode_ << sidebar_ << miniMonitor_ << pause_ << clearLog_ << allNotesOff_ << bypass_ << save_ << settings_ << quit_;
  // The preset actions are a snapshot: widgets that took this list earlier don't receive actions
  // added by later rebuilds.
  actions << presetsMenu_->actions();
  return actions;
}

void AppCommands::populate(QMenuBar* menuBar) {
  // Each call adds three new menus, so calling it twice on one bar shows every menu twice.
  QMenu* file = menuBar->addMenu(tr("&File"));
  file->addAction(settings_);
  file->addSeparator();
  file->addAction(quit_);

  QMenu* view = menuBar->addMenu(tr("&View"));
  for (AppMode mode : allAppModes) view->addAction(modeActions_.at(mode));
  view->addSeparator();
  view->addAction(toggleDarkMode_);
  view->addSeparator();
  view->addAction(sidebar_);
  view->addSeparator();
  view->addAction(miniMonitor_);

  QMenu* midi = menuBar->addMenu(tr("&MIDI"));
  midi->addAction(pause_);
  midi->addAction(clearLog_);
  midi->addSeparator();
  midi->addAction(allNotesOff_);
  midi->addSeparator();
  midi->addAction(bypass_);
  // The submenu is the same QMenu that rebuildPresets refills, so the MIDI menu always shows the
  // current presets.
  midi->addMenu(presetsMenu_.get());
  midi->addAction(save_);
}

}  // namespace korvane
