#include "app/WindowFunctions.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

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

QPoint centredOver(const QRect& owner, const QSize& frameSize, const QRect& area) {
  const QPoint topLeft(owner.x() + (owner.width() - frameSize.width()) / 2,
                       owner.y() + (owner.height() - frameSize.height()) / 2);
  return keptInside(QRect(topLeft, frameSize), area);
}

QMargins frameMargins(const QWidget* window) {
  // The native window's: a widget's own copy is only renewed with its next move or resize.
  const QWindow* handle = window->windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

namespace {
// Puts its window's frame where it was meant to go once the window manager has framed
// it, then goes. The framing brings the window no event of its own, so besides its
// moves and resizes the frame is looked at a few times a second for a while after the
// showing.
class FrameKeeper : public QObject {
 public:
  FrameKeeper(QWidget* window, const QPoint& frameTopLeft, const QRect& area)
      : QObject(window), window_(window), frameTopLeft_(frameTopLeft), area_(area) {
    window_->installEventFilter(this);
    look_.setInterval(100);
    connect(&look_, &QTimer::timeout, this, [this] {
      constexpr int looksAllowed = 30;
      if (++looks_ == looksAllowed) finish();
      else keep();
    });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::Show && !look_.isActive()) look_.start();
    if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) keep();
    return false;
  }

 private:
  void keep() {
    QWindow* handle = window_->windowHandle();
    if (!window_->isVisible() || !handle) return;
    const QRect frame = handle->frameGeometry();
    if (frame == handle->geometry()) return;  // not framed yet
    const QPoint wanted = keptInside(QRect(frameTopLeft_, frame.size()), area_);
    // A few tries: a window manager busy framing may not follow the first move.
    constexpr int movesAllowed = 3;
    if (wanted == frame.topLeft() || moves_ == movesAllowed) {
      finish();
      return;
    }
    ++moves_;
    // The contents' place below and beside the frame (the frame's own position would
    // depend on how the window system takes it).
    const QMargins margins = handle->frameMargins();
    handle->setPosition(wanted + QPoint(margins.left(), margins.top()));
  }

  void finish() {
    look_.stop();
    window_->removeEventFilter(this);
    deleteLater();
  }

  QWidget* window_;
  QPoint frameTopLeft_;
  QRect area_;
  QTimer look_;
  int looks_ = 0;
  int moves_ = 0;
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
