#pragma once
// Window functions the application's windows share: the main window's default size,
// the window-identifier rules, bringing a window to the front, and a configurator that
// hands a view's host window to a closure.

#include <QMargins>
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

// Where a window's frame goes to lie wholly inside `area` (a frame larger than the area
// keeps its top left corner in it): `frame` itself when it already does.
QPoint keptInside(const QRect& frame, const QRect& area);
// Where a frame of `frameSize` goes to lie centred over the frame `owner`, kept inside `area`.
QPoint centredOver(const QRect& owner, const QSize& frameSize, const QRect& area);
// A window's frame margins as last known (none before the window manager has framed it).
QMargins frameMargins(const QWidget* window);

// Places a window not yet shown with its frame's top left corner at `frameTopLeft`,
// assuming a frame like `expectedFrame`, and the frame wholly inside `area`. On X11 the
// real frame is only known once the window manager has framed the shown window; if it
// then turns out elsewhere (a title bar of another height), the window is moved, once.
void placeInside(QWidget* window, const QPoint& frameTopLeft, const QRect& area, const QMargins& expectedFrame);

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
