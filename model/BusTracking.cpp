#include "model/BusTracking.h"

#include <algorithm>

namespace korvane {

void BusTracking::setBusSources(std::vector<std::uint32_t> sources) {
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  busSources_ = std::move(sources);
}

bool BusTracking::isBusSource(std::uint32_t source) const {
  return std::binary_search(busSources_.begin(), busSources_.end(), source);
}

bool BusTracking::takeRecentBusMessage(std::uint32_t bus, std::uint32_t word) {
  return recent_.takeFirst(KeyedQueue<BusMessage>::key(bus, word)).has_value();
}

void BusTracking::rememberBusMessage(const BusMessage& message) {
  recent_.push(message, message.time);
  while (recent_.size() > maxBusMessages) recent_.popOldest();
}

std::optional<EchoMatch> BusTracking::matchEcho(std::uint32_t source, std::uint32_t w0, double now) {
  const std::uint32_t word = w0 & 0xF0FFFFFFu;
  if (auto echo = pending_.takeFirst(KeyedQueue<PendingEcho>::key(source, word))) {
    return EchoMatch{echo->entryID, echo->hitIndex};
  }
  if (isBusSource(source)) rememberBusMessage(BusMessage{source, word, now});
  return std::nullopt;
}

std::vector<PendingEcho> BusTracking::prune(double now) {
  recent_.removeExpired([now](double time) { return now - time > echoWindow; }, nullptr);
  std::vector<PendingEcho> expired;
  pending_.removeExpired([now](double deadline) { return now > deadline; }, &expired);
  return expired;
}

std::vector<PendingEcho> BusTracking::pendingEchoes() const {
  std::vector<PendingEcho> list;
  list.reserve(pending_.size());
  pending_.forEach([&](const PendingEcho& echo) { list.push_back(echo); });
  return list;
}

std::vector<BusMessage> BusTracking::recentBusMessages() const {
  std::vector<BusMessage> list;
  list.reserve(recent_.size());
  recent_.forEach([&](const BusMessage& message) { list.push_back(message); });
  return list;
}

}  // namespace korvane
