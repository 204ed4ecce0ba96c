#include "app/KorvaneApp.h"

#include "app/AppCommands.h"
#include "app/MainWindow.h"
#include "app/ModePickerCentering.h"
#include "components/Colors.h"
#include "components/Icons.h"
#include "components/KeyboardContextMenu.h"
#include "menubar/MenuBarWindow.h"
#include "menubar/MiniMonitor.h"
#include "menubar/MiniMonitorRules.h"
#include "menubar/SettingsForm.h"
#include "model/Preferences.h"
#include "resources/KorvaneResources.h"

#include <QApplication>
#include <QCursor>
#include <QMenuBar>
#include <QScreen>

namespace korvane {

KorvaneApp::KorvaneApp(midi::MIDIServices& services, Preferences& preferences, Options options, QObject* parent)
    : QObject(parent), services_(services), preferences_(preferences), options_(std::move(options)),
      desktop_(options_.connectToPortal), appearance_(preferences_, desktop_) {
  installKeyboardContextMenu();
  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    // Every view bound to a stored setting follows it at once.
    if (key == Preferences::appearanceKey) appearance_.applyStored();
    if (key == Preferences::showMenuBarExtraKey) {
      refreshTray();
      // Without its tray icon, a Korvane with no main window would run unseen.
      if (!isTrayShown() && !(mainWindow_ && mainWindow_->isVisible())) openMainWindow();
    }
  });
}

KorvaneApp::~KorvaneApp() {
  delete settings_.data();
  delete miniMonitor_.data();
}

void KorvaneApp::setApplicationIdentity() {
  QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
  // No display name of its own: Qt would append it to every window title on X11 and
  // Wayland, and the main window's title already starts with the name. The display name
  // still reads "Korvane", from the application name.
  QGuiApplication::setDesktopFileName(QStringLiteral("korvane"));
}

AppModel& KorvaneApp::model() {
  if (!model_) model_ = std::make_unique<AppModel>(services_, preferences_, options_.stateFolder, options_.model);
  return *model_;
}

AppCommands& KorvaneApp::commands() {
  if (!commands_) {
    AppCommands::Actions actions{[this] { openSettingsWindow(); }, [this] { quit(); },
                                 [this] { appearance_.toggle(); }, [this] { openMiniMonitor(); }};
    commands_ = std::make_unique<AppCommands>(model(), std::move(actions));
  }
  return *commands_;
}

MainWindow& KorvaneApp::mainWindow() {
  if (!mainWindow_) {
    MainWindow::Hooks hooks;
    hooks.quit = [this] { quit(); };
    hooks.closed = [this] { mainWindowClosed(); };
    mainWindow_ = std::make_unique<MainWindow>(model(), preferences_, ModePickerCentering::shared(), std::move(hooks));
    commands().populate(mainWindow_->menuBar());
    const QRect available = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect(0, 0, 1320, 840);
    // Sized for the screen it opens on rather than at a fixed 1280 x 800.
    mainWindow_->resize(mainWindowPlacement(available));
    mainWindow_->setKeepsRunningWhenClosed(isTrayShown());
  }
  return *mainWindow_;
}

void KorvaneApp::launch() {
  appearance_.applyStored();
  initResources();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvane/korvane.svg")));
  refreshTray();
  openMainWindow();
}

void KorvaneApp::openMainWindow() { bringToFront(&mainWindow()); }

void KorvaneApp::mainWindowClosed() {
  // The tray icon is how a running Korvane is found again; without one, closing is quitting.
  if (!isTrayShown()) quit();
}

void KorvaneApp::openSettingsWindow() {
  menubar::SettingsForm* settings = settings_;
  if (!settings) {
    settings = new menubar::SettingsForm(model());
    settings_ = settings;
    settings->addActions(commands().allActions());
  }
  if (!settings->isVisible()) placeSettingsWindow(*settings);
  bringToFront(settings);
}

void KorvaneApp::placeSettingsWindow(menubar::SettingsForm& settings) {
  // A dialog of the main window while that shows (the window manager keeps it above and
  // with it), opening centred over it; on its own, centred on the screen.
  QWidget* owner = mainWindow_ && mainWindow_->isVisible() && !mainWindow_->isMinimized() ? mainWindow_.get() : nullptr;
  if (settings.parentWidget() != owner) settings.setParent(owner, settings.windowFlags());
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QMargins frame = owner ? frameMargins(owner) : QMargins();
  const QRect over = owner ? owner->geometry().marginsAdded(frame) : available;
  // The size it shows at: as tall as its content once polished, or as the screen.
  settings.ensurePolished();
  const QSize size(settings.width(), settings.heightOnScreen());
  placeInside(&settings, centredOver(over, size.grownBy(frame), available), available, frame);
}

void KorvaneApp::openMiniMonitor() {
  if (!miniMonitor_) {
    auto* mini = new menubar::MiniMonitor(model());
    miniMonitor_ = mini;
    mini->addActions(commands().allActions());
    // The top trailing corner of the screen, title bar and all; never restored from an
    // earlier run. Its frame will be like the main window's.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QMargins frame = mainWindow_ ? frameMargins(mainWindow_.get()) : QMargins();
      const QRect available = screen->availableGeometry();
      placeInside(mini, menubar::miniMonitorPosition(available, mini->size().grownBy(frame)), available, frame);
    }
  }
  bringToFront(miniMonitor_);
}

menubar::MenuBarWindow& KorvaneApp::menuBarWindow() {
  if (!menuBarWindow_) {
    menubar::MenuBarWindow::Actions actions;
    actions.openMainWindow = [this] { openMainWindow(); };
    actions.openMiniMonitor = [this] { openMiniMonitor(); };
    actions.openSettings = [this] { openSettingsWindow(); };
    actions.quit = [this] { quit(); };
    actions.toggleAppearance = [this] { appearance_.toggle(); };
    menuBarWindow_ = std::make_unique<menubar::MenuBarWindow>(model(), std::move(actions));
    menuBarWindow_->addActions(commands().allActions());
  }
  return *menuBarWindow_;
}

void KorvaneApp::toggleMenuBarWindow(const QRect& trayIconGeometry) {
  menubar::MenuBarWindow& window = menuBarWindow();
  if (window.isVisible()) {
    window.dismiss();
    return;
  }
  // The click on the icon took the activation away and closed the window just now.
  if (window.dismissedRecently()) return;
  const QPoint pointer = QCursor::pos();
  QScreen* screen = QGuiApplication::screenAt(trayIconGeometry.isValid() ? trayIconGeometry.center() : pointer);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), window.size());
  window.popUpBeside(trayIconGeometry, pointer, available);
}

bool KorvaneApp::trayAvailable() const {
  return options_.trayAvailable ? options_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

// Asked again each time: a desktop's tray host can go away while Korvane runs.
bool KorvaneApp::isTrayShown() const { return tray_ && tray_->isVisible() && trayAvailable(); }

void KorvaneApp::refreshTray() {
  showTray(options_.useTray && preferences_.showMenuBarExtra() && trayAvailable());
  // What closing the main window does follows the tray icon.
  if (mainWindow_) mainWindow_->setKeepsRunningWhenClosed(isTrayShown());
}

void KorvaneApp::showTray(bool wanted) {
  if (!wanted) {
    if (tray_) tray_->hide();
    if (menuBarWindow_) menuBarWindow_->dismiss();
    return;
  }
  if (!tray_) {
    tray_ = std::make_unique<QSystemTrayIcon>(symbolIcon(QStringLiteral("pianokeys"), accentColor(), 22));
    tray_->setToolTip(tr("Korvane"));
    // Some trays only show menus: the menu carries the window's rows.
    trayMenu_ = std::make_unique<QMenu>();
    trayMenu_->addAction(tr("Open Korvane"), this, [this] { openMainWindow(); });
    trayMenu_->addAction(tr("Pin Mini Monitor"), this, [this] { openMiniMonitor(); });
    trayMenu_->addAction(tr("Settings…"), this, [this] { openSettingsWindow(); });
    trayMenu_->addSeparator();
    trayMenu_->addAction(tr("Quit Korvane"), this, [this] { quit(); });
    tray_->setContextMenu(trayMenu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        toggleMenuBarWindow(tray_->geometry());
    });
  }
  tray_->show();
}

void KorvaneApp::quit() {
  if (options_.quit) options_.quit();
  else QCoreApplication::quit();
}

}  // namespace korvane
