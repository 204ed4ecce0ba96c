// The model tick, the application's 33 ms main loop.
//
// A single-shot precise timer, re-armed at the end of every tick, so the
// period is 33 ms plus the tick's own time and missed periods are never
// caught up. The timer is the model's child: it stops with the model.
#include <cmath>

#include "model/AppModel.h"

namespace korvane {

void AppModel::startTicking() {
  if (tickTimer_) return;
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, [this] {
    tick();
    if (tickTimer_) tickTimer_->start(tickPeriodMs);  // each sleep starts when the tick ends
  });
  tickTimer_ = timer;
  timer->start(tickPeriodMs);
}

void AppModel::tick() {
  // The log's signals of this tick go out together, once, at its end.
  LogChangeScope scope(*this);

  // The port lists first, so that this tick's events find their inputs listed.
  if (portsNeedRefresh_) {
    portsNeedRefresh_ = false;
    refreshPorts();
  }
  // What arrived since the last tick, all of it judged against one "now".
  const DrainResult drained = engine_->drain();
  const double current = now();
  updateActivity(drained.activity, current);
  heldDeliveries_.take(drained.heldCopies, drained.recordedThrough);
  ingest(drained.events, drained.sendFailures);
  // Copies held behind a SysEx that went out (or failed) since.
  for (const auto& update : heldDeliveries_.settle()) setDelivery(update.delivery, update.entryID, update.hitIndex);
  pruneBusTracking(current);  // bus echoes that didn't come back in time
  if (drained.dropped >= 1) {
    droppedMessages_ += drained.dropped;
    emit droppedMessagesChanged();
  }
  setDroppedIsMinimum(drained.droppedIsMinimum);
  // The indicators that fade: channels, throughput, tempo.
  updateActiveChannels(current);
  updateThroughput(current);
  updateClockBPM(current);
  // Route edits reach the engine here, at most once a tick.
  applyRoutesIfNeeded();
  // The state file: compared once a second, written when it changed.
  if (current - lastSaveTime_ > saveCheckInterval) {
    lastSaveTime_ = current;
    saveState();
  }
}

namespace {

template <typename Key, typename Map>
std::set<Key> activeKeys(const Map& stamps, double current, double window) {
  std::set<Key> active;
  for (const auto& [key, stamp] : stamps) {
    if (current - stamp < window) active.insert(key);
  }
  return active;
}

}  // namespace

void AppModel::updateActivity(const ActivityMap& activity, double current) {
  for (const auto& [ref, hostTime] : activity) {
    const auto input = refToInput_.find(ref);
    if (input == refToInput_.end()) continue;
    lastActivity_[input->second.uniqueID] = modelTime(hostTime);
  }
  setActiveInputs(activeKeys<std::int32_t>(lastActivity_, current, activityWindow));
  setActiveOutputs(activeKeys<std::int32_t>(outputLastActivity_, current, activityWindow));
  setActiveRoutes(activeKeys<QUuid>(routeLastActivity_, current, activityWindow));
}

void AppModel::updateActiveChannels(double current) {
  ChannelSet channels;
  for (int c = 0; c < 16; ++c) {
    if (current - channelLastSeen_[static_cast<std::size_t>(c)] < channelWindow) channels.insert(c + 1);
  }
  setActiveChannels(channels);
}

void AppModel::updateThroughput(double current) {
  if (!(current - bucketStart_ >= bucketLength)) return;
  Buckets buckets;
  buckets.reserve(throughput_.size());
  if (!throughput_.empty()) buckets.assign(throughput_.begin() + 1, throughput_.end());
  buckets.push_back(bucketCount_);
  int rate = 0;
  const std::size_t first = buckets.size() > 4 ? buckets.size() - 4 : 0;
  for (std::size_t i = first; i < buckets.size(); ++i) rate += buckets[i];
  setThroughput(buckets);
  setMessagesPerSecond(rate);
  bucketCount_ = 0;
  bucketStart_ = current;
}

void AppModel::updateClockBPM(double current) {
  OptionalTempo tempo;
  if (latestClockSource_) {
    const ClockTiming& clock = clockBySource_[*latestClockSource_];
    if (clock.lastTime && current - *clock.lastTime < 1.0 && clock.interval && *clock.interval > 0) {
      tempo = std::round(60.0 / (*clock.interval * 24.0) * 10.0) / 10.0;
    }
  }
  // Sources silent for a while start afresh: their next clock gives no interval anyway.
  if (clockBySource_.size() > 1) {
    std::erase_if(clockBySource_, [&](const auto& entry) {
      return entry.first != latestClockSource_ && (!entry.second.lastTime || current - *entry.second.lastTime >= 1.0);
    });
  }
  setClockBPM(tempo);
}

}  // namespace korvane
