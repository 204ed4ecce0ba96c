#include "model/HeldDeliveries.h"

namespace korvane {

HeldDeliveries::Key HeldDeliveries::keyOf(std::uint64_t batch, const OutputTarget& target) {
  return {batch, target.kind, target.kind == OutputTarget::Kind::endpoint ? target.endpoint : 0};
}

RouteHit::Delivery HeldDeliveries::deliveryOf(midi::Status status) {
  return status == midi::status::ok ? RouteHit::Delivery::accepted() : RouteHit::Delivery::failed(status);
}

void HeldDeliveries::takeCopies(const std::vector<HeldCopy>& copies) {
  heldNow_.clear();
  // Last drain's unclaimed results get this one more drain.
  for (auto result = results_.begin(); result != results_.end();) {
    if (!result->second.fresh) {
      result = results_.erase(result);
    } else {
      result->second.fresh = false;
      ++result;
    }
  }
  for (const HeldCopy& copy : copies) {
    const Key key = keyOf(copy.batch, copy.target);
    if (!copy.settled) {
      heldNow_.insert(key);
      continue;
    }
    Result& result = results_[key];
    if (result.status == midi::status::ok) result.status = copy.status;
    result.fresh = true;
  }
}

std::optional<RouteHit::Delivery> HeldDeliveries::deliveryFor(std::uint64_t batch, const OutputTarget& target,
                                                              std::int64_t entryID, int hitIndex) {
  const Key key = keyOf(batch, target);
  if (!heldNow_.contains(key)) return std::nullopt;
  if (const auto result = results_.find(key); result != results_.end()) return deliveryOf(result->second.status);
  awaited_[key].push_back(Hit{entryID, hitIndex});
  while (awaited_.size() > maxAwaited) awaited_.erase(awaited_.begin());
  return RouteHit::Delivery::heldBySysEx();
}

std::vector<HeldDeliveries::Update> HeldDeliveries::settleResults() {
  std::vector<Update> updates;
  for (auto result = results_.begin(); result != results_.end();) {
    const auto waiting = awaited_.find(result->first);
    const bool claimed = heldNow_.contains(result->first);  // the hits of this drain took it already
    if (waiting == awaited_.end()) {
      result = claimed ? results_.erase(result) : std::next(result);
      continue;
    }
    for (const Hit& hit : waiting->second) {
      updates.push_back(Update{hit.entryID, hit.hitIndex, deliveryOf(result->second.status)});
    }
    awaited_.erase(waiting);
    result = results_.erase(result);
  }
  return updates;
}

}  // namespace korvane
