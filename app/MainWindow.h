#pragma once
// The main window frame: the mode picker centred in the
// toolbar between the sidebar toggle at its left end and the inspector toggle at its
// right end; a splitter of the per-mode sidebar, the detail over the status bar, and the
// per-mode inspector; the preset-switch confirmation and the "MIDI isn't available" alert.

#include "app/PaneWidths.h"
#include "components/Styles.h"
#include "model/Records.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace korvane {

class AppModel;
class Preferences;
class ModePicker;
class ModePickerCentering;
class StatusBar;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<void()> quit;    // terminate the application
    std::function<void()> closed;  // the user closed the window (hiding it from code is not closing)
  };

  MainWindow(AppModel& model, Preferences& preferences, ModePickerCentering& centering, Hooks hooks,
             QWidget* parent = nullptr);

  static constexpr int sidebarMinimum = 210, sidebarIdeal = 240, sidebarMaximum = 340;
  static constexpr int inspectorMinimum = 260, inspectorIdeal = 300, inspectorMaximum = 420;

  ModePicker* modePicker() const { return modePicker_; }
  GlassButton* sidebarToggle() const { return sidebarToggle_; }
  GlassButton* inspectorToggle() const { return inspectorToggle_; }
  QSplitter* splitter() const { return splitter_; }
  QWidget* sidebarPane() const;
  QWidget* detailPane() const { return detail_; }
  QWidget* inspectorPane() const;
  QWidget* currentModeDetail() const;
  StatusBar* statusBarView() const { return statusBar_; }
  QMessageBox* presetDialog() const { return presetDialog_; }
  QMessageBox* engineAlert() const { return engineAlert_; }
  QMessageBox* saveAlert() const { return saveAlert_; }

  // Whether closing this window leaves Korvane running (its tray icon shows) or quits it;
  // handed to every pane with a bool property "keepsRunningWhenClosed".
  void setKeepsRunningWhenClosed(bool keepsRunning);

  // The shortcut that shows or hides the sidebar; the View menu binds it.
  static QKeySequence sidebarShortcut();
  // "Hide sidebar (Ctrl+Alt+S)" while it shows, "Show sidebar (Ctrl+Alt+S)" while not.
  static QString sidebarToggleHelp(bool shown);

  // The controls Tab reaches, in reading order.
  std::vector<QWidget*> tabOrder() const;

  // The one title form of every mode: "Korvane", or "Korvane — " and the current
  // detail's "subtitle" ("Korvane — 4,656 messages").
  static QString titleFor(const QString& subtitle);
  // "Discard changes to “name”?"
  static QString presetDialogTitle(const QString& presetName);
  // "Korvane can't save its settings in “folder”: reason."
  static QString saveAlertText(const QString& folder, const QString& problem);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool event(QEvent* event) override;

 private:
  void buildToolbar();
  void buildPanes();
  void showMode();
  void balanceToolbar();
  void applySidebarVisibility();
  void applyInspectorVisibility();
  // The user asked for a side pane: it stays, and the window grows to make room for it
  // where the screen allows.
  void keepAskedPane(AskedPane pane);
  // The columns' widths for the splitter's width: the side panes give way before the page.
  void layoutPanes();
  // Writes a side pane's folding away for lack of room, or its coming back with the room,
  // to the model; false when neither happens.
  bool foldOrUnfold(bool shown, bool folded, int width, void (AppModel::*setShown)(const bool&));
  // The sidebar beside the page, over it, or neither.
  void placeSidebar(bool shown, bool overPage, int width);
  // The width the current page's main content needs, in the height it has.
  int pageMinimumWidth() const;
  void growFor(AskedPane pane);
  int toolbarMinimumWidth() const;
  void refreshMinimumSize();
  void toggleInspector();
  void refreshToggles();
  void configureWindow();
  void refreshPresetDialog();
  void refreshEngineAlert();
  void refreshSaveAlert();
  // Invoked through the detail's "subtitle" notify signal, whatever the detail's type.
  Q_INVOKABLE void refreshTitle();

  AppModel& model_;
  Preferences& preferences_;
  ModePickerCentering& centering_;
  Hooks hooks_;
  ModePicker* modePicker_ = nullptr;
  GlassButton* sidebarToggle_ = nullptr;
  GlassButton* inspectorToggle_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QStackedWidget* sidebars_ = nullptr;
  QWidget* sidebarColumn_ = nullptr;   // holds the sidebars beside the page
  QWidget* sidebarOverlay_ = nullptr;  // holds them over the page where it has no room for them
  QWidget* detail_ = nullptr;
  QStackedWidget* details_ = nullptr;
  QStackedWidget* inspectors_ = nullptr;
  StatusBar* statusBar_ = nullptr;
  QWidget* divider_ = nullptr;
  std::map<AppMode, int> paneIndex_;
  std::map<AppMode, std::function<int(int, int)>> widthForHeight_;  // ModePanes::widthForHeight
  QToolBar* toolbar_ = nullptr;
  QAction* inspectorToggleItem_ = nullptr;
  QWidget* balance_ = nullptr;
  std::map<AppMode, QAction*> modeToolbarItems_;
  QPointer<QMessageBox> presetDialog_;
  QPointer<QMessageBox> engineAlert_;
  QPointer<QMessageBox> saveAlert_;
  bool saveAlertShown_ = false;
  int sidebarWidth_ = sidebarIdeal;      // as the user last dragged it
  int inspectorWidth_ = inspectorIdeal;
  AskedPane asked_ = AskedPane::none;  // the side pane the user asked for last
  bool sidebarFolded_ = false;    // hidden for lack of room, not by the user
  bool inspectorFolded_ = false;
  bool folding_ = false;    // set while the layout itself hides a side pane
  bool unfolding_ = false;  // and while it brings it back
  bool layingOut_ = false;
};

}  // namespace korvane
