#include "model/HeldDeliveries.h"

#include "platform/midi/UniversalPacket.h"

#include <algorithm>
#include <iterator>

namespace korvane {

HeldDeliveries::Key HeldDeliveries::keyOf(const OutputTarget& target, std::uint64_t batch) {
  return {target.kind, target.kind == OutputTarget::Kind::endpoint ? target.endpoint : 0, batch};
}

RouteHit::Delivery HeldDeliveries::deliveryOf(midi::Status status) {
  return status == midi::status::ok ? RouteHit::Delivery::accepted() : RouteHit::Delivery::failed(status);
}

void HeldDeliveries::takeCopies(const std::vector<HeldCopy>& copies, std::uint64_t recordedThrough) {
  held_.clear();
  fresh_.clear();
  recordedThrough_ = recordedThrough;
  for (const HeldCopy& copy : copies) {
    const Key key = keyOf(copy.target, copy.first);
    if (!copy.settled) {
      Held& held = held_[key];
      held.last = std::max(held.last, copy.last);
      held.sysexWentFirst = copy.sysexWentFirst;
      continue;
    }
    fresh_.push_back(copy);
    const auto [result, added] = results_.try_emplace(key, Result{copy.last, copy.status});
    if (added) continue;
    // The same batches reported again (their rest after a first part): the first failure stands.
    result->second.last = std::max(result->second.last, copy.last);
    if (result->second.status == midi::status::ok) result->second.status = copy.status;
  }
}

// The result of the range that holds the key's batch, if one came. Ranges
// rarely overlap (a batch reported in two parts), so a few steps back suffice.
const HeldDeliveries::Result* HeldDeliveries::resultFor(const Key& key) const {
  constexpr int lookBack = 4;
  auto result = results_.upper_bound(key);
  for (int step = 0; step < lookBack && result != results_.begin(); ++step) {
    --result;
    if (result->first.kind != key.kind || result->first.endpoint != key.endpoint) break;
    if (result->second.last >= key.batch) return &result->second;
  }
  return nullptr;
}

std::optional<RouteHit::Delivery> HeldDeliveries::deliveryFor(std::uint64_t batch, const OutputTarget& target,
                                                              std::uint32_t word, std::int64_t entryID,
                                                              int hitIndex) {
  if (midi::isRealtime(word)) return std::nullopt;  // real-time messages pass the hold
  const Key key = keyOf(target, batch);
  auto held = held_.upper_bound(key);
  if (held == held_.begin()) return std::nullopt;
  --held;
  if (held->first.kind != key.kind || held->first.endpoint != key.endpoint || held->second.last < batch) {
    return std::nullopt;
  }
  if (held->second.sysexWentFirst && (word >> 28) == 3) {
    held->second.sysexWentFirst = false;  // that SysEx went at once; the batch's later ones were held
    return std::nullopt;
  }
  if (const Result* result = resultFor(key)) return deliveryOf(result->status);
  awaited_[key].push_back(Hit{entryID, hitIndex});
  return RouteHit::Delivery::heldBySysEx();
}

std::vector<HeldDeliveries::Update> HeldDeliveries::settleResults() {
  std::vector<Update> updates;
  for (const HeldCopy& settled : fresh_) {
    const Key first = keyOf(settled.target, settled.first);
    auto waiting = awaited_.lower_bound(first);
    while (waiting != awaited_.end() && waiting->first.kind == first.kind &&
           waiting->first.endpoint == first.endpoint && waiting->first.batch <= settled.last) {
      for (const Hit& hit : waiting->second) {
        updates.push_back(Update{hit.entryID, hit.hitIndex, deliveryOf(settled.status)});
      }
      waiting = awaited_.erase(waiting);
    }
  }
  fresh_.clear();
  // Every held record of these batches has come (and taken its result): the results can go.
  std::erase_if(results_, [this](const auto& result) { return result.second.last <= recordedThrough_; });
  return updates;
}

}  // namespace korvane
