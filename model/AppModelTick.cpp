// Part 2.130: the model tick. Minimal version (ports, drain, route
// installation, save check); the model-monitor branch replaces this file
// with the full tick.
#include "model/AppModel.h"

namespace korvane {

void AppModel::startTicking() {
  if (tickTimer_) return;
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, [this] {
    tick();
    if (tickTimer_) tickTimer_->start(tickPeriodMs);  // re-armed after each tick
  });
  tickTimer_ = timer;
  timer->start(tickPeriodMs);
}

void AppModel::tick() {
  if (portsNeedRefresh_) {
    portsNeedRefresh_ = false;
    refreshPorts();
  }
  const DrainResult drained = engine_->drain();
  const double current = now();
  if (drained.dropped > 0) {
    droppedMessages_ += drained.dropped;
    emit droppedMessagesChanged();
  }
  applyRoutesIfNeeded();
  if (current - lastSaveTime_ > saveCheckInterval) {
    lastSaveTime_ = current;
    saveState();
  }
}

}  // namespace korvane
