/*
 * Matches incoming words against the routed copies whose echo is awaited, and otherwise remembers
 * words from bus sources as recent messages. matchEcho consumes the first pending echo with the
 * same source and masked word. prune expires recent messages after echoWindow and pending echoes
 * past their deadline. pendingPerBus_ keeps a per-bus count alongside pending_: addPendingEcho
 * raises it, while a match or an expiry lowers it.
 */
#include "model/BusTracking.h"

#include <algorithm>

namespace korvane {

void BusTracking::setBusSources(std::vector<std::uint32_t> sources) {
  // Sorting and removing duplicates lets isBusSource use binary_search.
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

// Linear scan; an unseen bus gets a zero count, and entries are never removed here.
std::size_t& BusTracking::pendingOnBus(std::uint32_t bus) {
  for (auto& [candidate, count] : pendingPerBus_) {
    if (candidate == bus) return count;
  }
  pendingPerBus_.emplace_back(bus, 0);
  return pendingPerBus_.back().second;
}

std::optional<EchoMatch> BusTracking::matchEcho(std::uint32_t source, std::uint32_t w0, double now) {
  // Bits 24–27 are cleared, so words differing only there share one key.
  const std::uint32_t word = w0 & 0xF0FFFFFFu;
  std::size_t& waiting = pendingOnBus(source);
  // A zero count skips the keyed lookup entirely.
  if (waiting > 0) {
    if (auto echo = pending_.takeFirst(KeyedQueue<PendingEcho>::key(source, word))) {
      --waiting;
      return EchoMatch{echo->entryID, echo->hitIndex};
    }
  }
  if (isBusSource(source)) rememberBusMessage(BusMessage{source, word, now});
  return std::nullopt;
}

const std::vector<PendingEcho>& BusTracking::prune(double now) {
  recent_.removeExpired([now](double time) { return now - time > echoWindow; }, nullptr);
  expired_.clear();
  pending_.removeExpired([now](double deadline) { return now > deadline; }, &expired_);
  // Each expired echo lowers its bus count, keeping the counts equal to pending_.
  for (const auto& echo : expired_) --pendingOnBus(echo.bus);
  return expired_;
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
