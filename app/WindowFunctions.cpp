#include "app/WindowFunctions.h"

#include <QApplication>
#include <QEvent>

namespace korvane {

QSize mainWindowPlacement(const QRect& availableGeometry) {
  return {std::min(availableGeometry.width() - 40, 1480), std::min(availableGeometry.height() - 40, 920)};
}

bool isMainWindowIdentifier(const QString& identifier) {
  return !identifier.isEmpty() && identifier.startsWith(QLatin1String("main"), Qt::CaseSensitive);
}

bool isSettingsWindowIdentifier(const QString& identifier) {
  return !identifier.isEmpty() && identifier.contains(QLatin1String("Settings"), Qt::CaseSensitive);
}

QWidget* mainWindow() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (isMainWindowIdentifier(window->objectName())) return window;
  return nullptr;
}

QWidget* settingsWindow() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (isSettingsWindowIdentifier(window->objectName())) return window;
  return nullptr;
}

void bringToFront(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

WindowConfigurator::WindowConfigurator(QWidget* host, std::function<void(QWidget*)> configure)
    : QObject(host), host_(host), configure_(std::move(configure)) {
  host_->installEventFilter(this);
  if (host_->isVisible()) {
    configuredWindow_ = host_->window();
    configure_(host_->window());
  }
}

bool WindowConfigurator::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
    QWidget* window = host_->window();
    // Once per window it joins; a new window (reparenting) configures again.
    if (event->type() == QEvent::ParentChange || configuredWindow_ != window) {
      configuredWindow_ = window;
      configure_(window);
    }
  }
  return false;
}

}  // namespace korvane
