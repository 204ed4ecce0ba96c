#pragma once
// The application object: owns the one AppModel for the life of the
// process and its windows: the main window (one, reused), the mini monitor and the
// settings window (created on first request, reused), and the tray icon (shown while
// "showMenuBarExtra" is on and the desktop has a tray, which opens the tray window and
// carries a menu with the window's rows). While the tray icon shows, closing the main
// window keeps Korvane and its routes running; without it, closing the main window
// quits, as nothing else would show that Korvane still runs.

#include "app/Appearance.h"
#include "app/WindowFunctions.h"
#include "menubar/MenuBarWindow.h"
#include "menubar/MiniMonitor.h"
#include "menubar/SettingsForm.h"
#include "model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace korvane {

class AppCommands;
class MainWindow;
class ModePickerCentering;
class Preferences;

class KorvaneApp : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QString stateFolder = AppModel::defaultStateFolder();
    AppModel::Options model;
    bool connectToPortal = true;  // follow the desktop's colour scheme over D-Bus
    bool useTray = true;
    // Whether the desktop has a tray host; empty asks QSystemTrayIcon.
    std::function<bool()> trayAvailable;
    std::function<void()> quit;  // how Quit ends the process (default QCoreApplication::quit)
  };

  KorvaneApp(midi::MIDIServices& services, Preferences& preferences, Options options, QObject* parent = nullptr);

  // The application's names, as main() sets them before any window exists.
  static void setApplicationIdentity();
  ~KorvaneApp() override;

  // The first caller creates the model.
  AppModel& model();
  Preferences& preferences() const { return preferences_; }
  AppearanceController& appearance() { return appearance_; }
  DesktopColorScheme& desktopColorScheme() { return desktop_; }
  AppCommands& commands();

  // Presents the main window at launch, with the stored appearance applied.
  void launch();
  MainWindow& mainWindow();
  bool hasMainWindow() const { return mainWindow_ != nullptr; }
  // openMainWindow / openSettingsWindow / the mini monitor: created on first request.
  void openMainWindow();
  void openSettingsWindow();
  void openMiniMonitor();
  menubar::SettingsForm* settingsWindowIfOpen() const { return settings_; }
  menubar::MiniMonitor* miniMonitorIfOpen() const { return miniMonitor_; }
  // The tray's window, created on first use and kept (its pending preset lives with it).
  menubar::MenuBarWindow& menuBarWindow();
  // Opens it beside the tray icon where the tray tells its place, else at the pointer,
  // never over the panel that holds the icon; a second activation while it shows closes it.
  void toggleMenuBarWindow(const QRect& trayIconGeometry);
  QSystemTrayIcon* trayIcon() const { return tray_.get(); }

  // The tray icon is shown and a tray host shows it.
  bool isTrayShown() const;

  void quit();

 private:
  void refreshTray();
  void showTray(bool wanted);
  void placeSettingsWindow(menubar::SettingsForm& settings);
  bool trayAvailable() const;
  void mainWindowClosed();

  midi::MIDIServices& services_;
  Preferences& preferences_;
  Options options_;
  DesktopColorScheme desktop_;
  AppearanceController appearance_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<AppCommands> commands_;
  std::unique_ptr<MainWindow> mainWindow_;
  QPointer<menubar::SettingsForm> settings_;
  QPointer<menubar::MiniMonitor> miniMonitor_;
  std::unique_ptr<menubar::MenuBarWindow> menuBarWindow_;
  std::unique_ptr<QMenu> trayMenu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace korvane
