#include "app/KorvaneApp.h"

#include "app/AppCommands.h"
#include "app/MainWindow.h"
#include "app/ModePickerCentering.h"
#include "components/Colors.h"
#include "components/EmptyState.h"
#include "components/Icons.h"
#include "model/Preferences.h"
#include "resources/KorvaneResources.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace korvane {

namespace {
QWidget* placeholderWindow(const QString& identifier, const QString& title, const QString& symbol,
                           const QString& description) {
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setObjectName(identifier);
  window->setWindowTitle(title);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(new EmptyState(title, symbol, description));
  return window;
}
}  // namespace

KorvaneApp::KorvaneApp(midi::MIDIServices& services, Preferences& preferences, Options options, QObject* parent)
    : QObject(parent), services_(services), preferences_(preferences), options_(std::move(options)),
      desktop_(options_.connectToPortal), appearance_(preferences_, desktop_) {
  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    // Every view bound to a stored setting follows it at once.
    if (key == Preferences::appearanceKey) appearance_.applyStored();
    if (key == Preferences::showMenuBarExtraKey) {
      refreshTray();
      updateActivationPolicy();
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
                                 [this] { appearance_.toggle(); }};
    commands_ = std::make_unique<AppCommands>(model(), std::move(actions));
  }
  return *commands_;
}

MainWindow& KorvaneApp::mainWindow() {
  if (!mainWindow_) {
    MainWindow::Hooks hooks;
    hooks.quit = [this] { quit(); };
    hooks.visibilityChanged = [this](bool visible) {
      if (visible) policy_ = ActivationPolicy::regular;  // onAppear
      else updateActivationPolicy();                    // onDisappear, one turn later
    };
    mainWindow_ = std::make_unique<MainWindow>(model(), preferences_, ModePickerCentering::shared(), std::move(hooks));
    commands().populate(mainWindow_->menuBar());
    const QRect available = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect(0, 0, 1320, 840);
    // The placement's size wins over the default size of 1280 x 800, as on the platform.
    mainWindow_->resize(mainWindowPlacement(available));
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

void KorvaneApp::openMainWindow() {
  policy_ = ActivationPolicy::regular;
  bringToFront(&mainWindow());
}

void KorvaneApp::openSettingsWindow() {
  if (!settings_) {
    settings_ = placeholderWindow(QStringLiteral("Settings"), tr("Settings"), QStringLiteral("square.stack.3d.up"),
                                  tr("The settings form will show here."));
    settings_->resize(480, 360);
    settings_->addActions(commands().allActions());
  }
  bringToFront(settings_);
}

void KorvaneApp::openMiniMonitor() {
  if (!miniMonitor_) {
    miniMonitor_ = placeholderWindow(QStringLiteral("mini-monitor"), tr("Mini Monitor"),
                                     QStringLiteral("waveform.path.ecg"), tr("The mini monitor will show here."));
    miniMonitor_->resize(320, 240);
    miniMonitor_->addActions(commands().allActions());
    // The top trailing corner of the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
      miniMonitor_->move(screen->availableGeometry().topRight() - QPoint(340, -20));
  }
  bringToFront(miniMonitor_);
}

void KorvaneApp::updateActivationPolicy() {
  const bool visible = mainWindow_ && mainWindow_->isVisible();
  policy_ = activationPolicyFor(preferences_.showMenuBarExtra(), visible);
}

void KorvaneApp::refreshTray() {
  const bool wanted = options_.useTray && preferences_.showMenuBarExtra() && QSystemTrayIcon::isSystemTrayAvailable();
  if (!wanted) {
    if (tray_) tray_->hide();
    return;
  }
  if (!tray_) {
    tray_ = std::make_unique<QSystemTrayIcon>(symbolIcon(QStringLiteral("pianokeys"), accentColor(), 22));
    tray_->setToolTip(tr("Korvane"));
    // The menu-bar window comes in a later issue; until then the tray opens the main window.
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this] { openMainWindow(); });
  }
  tray_->show();
}

void KorvaneApp::quit() {
  if (options_.quit) options_.quit();
  else QCoreApplication::quit();
}

}  // namespace korvane
