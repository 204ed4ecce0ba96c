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

QPoint keptInside(const QRect& frame, const QRect& area) {
  const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
  return {x, y};
}

QMargins frameMargins(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

namespace {
// Puts its window's frame where it was meant to go once the window manager has framed
// it, then goes.
class FrameKeeper : public QObject {
 public:
  FrameKeeper(QWidget* window, const QPoint& frameTopLeft, const QRect& area)
      : QObject(window), window_(window), frameTopLeft_(frameTopLeft), area_(area) {
    window_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const auto type = event->type();
    if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && window_->isVisible()) {
      const QRect frame = window_->frameGeometry();
      if (frame != window_->geometry()) {
        window_->removeEventFilter(this);
        deleteLater();
        const QPoint wanted = keptInside(QRect(frameTopLeft_, frame.size()), area_);
        if (wanted != frame.topLeft()) window_->move(wanted);
      }
    }
    return false;
  }

 private:
  QWidget* window_;
  QPoint frameTopLeft_;
  QRect area_;
};
}  // namespace

void placeInside(QWidget* window, const QPoint& frameTopLeft, const QRect& area, const QMargins& expectedFrame) {
  // Created first, so that the move places the contents, below and beside the frame
  // expected around them (uncreated, X11 would take the corner for the frame's only
  // until the first resize).
  window->winId();
  window->move(frameTopLeft + QPoint(expectedFrame.left(), expectedFrame.top()));
  new FrameKeeper(window, frameTopLeft, area);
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
