/*
 * Watches the host's mouse, hide and activation events through an event filter and turns them into
 * one press and one release, while animating scale_ between 1.0 and 0.97 and repainting the host
 * on each step. isDown_ guards both callbacks so each fires once per press. The filter returns
 * false for every event, so the host still handles them all itself.
 */
#include "components/PressAndHold.h"

#include <QMouseEvent>

namespace korvane {

// Parented to the host, so it is deleted along with it.
PressAndHold::PressAndHold(QWidget* host, std::function<void()> onPress, std::function<void()> onRelease)
    : QObject(host), host_(host), onPress_(std::move(onPress)), onRelease_(std::move(onRelease)) {
  host_->installEventFilter(this);
  animation_.setDuration(80);
  animation_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    scale_ = value.toDouble();
    host_->update();
  });
}

// isDown_ changes before the signal, so listeners already see the new state.
void PressAndHold::setDown(bool down) {
  isDown_ = down;
  // The animation restarts from the current scale, so a release during the shrink eases back from
  // wherever it had got to.
  animation_.stop();
  animation_.setStartValue(scale_);
  animation_.setEndValue(down ? 0.97 : 1.0);
  animation_.start();
  emit downChanged(down);
}

bool PressAndHold::eventFilter(QObject* watched, QEvent* event) {
  if (watched != host_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      // Every change of the drag: only the first one presses.
      if (event->type() == QEvent::MouseMove && !(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
        return false;
      if (!isDown_) {
        setDown(true);
        if (onPress_) onPress_();
      }
      return false;
    case QEvent::MouseButtonRelease:
      if (isDown_) {
        setDown(false);
        if (onRelease_) onRelease_();
      }
      return false;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
      // The pointer went elsewhere (hidden, another window active): the release
      // will never arrive, so the press ends here.
      if (isDown_ && (event->type() == QEvent::Hide || !host_->isActiveWindow())) {
        setDown(false);
        if (onRelease_) onRelease_();
      }
      return false;
    default: return false;
  }
}

}  // namespace korvane
