#pragma once
// Window functions the application's windows share: the main window's default size,
// the window-identifier rules, bringing a window to the front, and a configurator that
// hands a view's host window to a closure.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvane {

// The main window's first size: (min(width - 40, 1480), min(height - 40, 920)).
QSize mainWindowPlacement(const QRect& availableGeometry);

// The first window whose identifier (QObject name) starts with "main" is the main window;
// one containing "Settings" is the settings window. No identifier never matches.
bool isMainWindowIdentifier(const QString& identifier);
bool isSettingsWindowIdentifier(const QString& identifier);
QWidget* mainWindow();
QWidget* settingsWindow();

// bringToFront: restores a minimised window, shows it, raises it and activates it.
void bringToFront(QWidget* window);

// WindowConfigurator: calls `configure` with the host's window every time the host
// joins a window (again after it is reparented), so the closure must be safe to repeat.
class WindowConfigurator : public QObject {
  Q_OBJECT
 public:
  WindowConfigurator(QWidget* host, std::function<void(QWidget*)> configure);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* host_;
  std::function<void(QWidget*)> configure_;
  QPointer<QWidget> configuredWindow_;
};

}  // namespace korvane
