#pragma once
// The route hits whose routed copy waits behind another input's SysEx (the
// engine's DestinationGate holds it): such a hit shows `heldBySysEx` until
// the engine says how the copy went, and then `accepted` or `failed`, as a
// bus hit's `awaitingBus` turns into what its echo shows.
//
// Each tick hands over the drain's held copies (`take`); ingest asks for the
// delivery of each hit (`deliveryFor`); after ingest `settle` gives the
// awaited hits whose result came. A result can come a drain before the
// record that its copy was held (the copy went out before its receive call
// finished), so a result nothing asked for is kept for one more drain.
// Bounded: at most `maxAwaited` copies are awaited, the oldest forgotten
// first (their hits keep showing that they wait).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "engine/LogEntry.h"
#include "engine/MIDIEngine.h"

namespace korvane {

class HeldDeliveries {
 public:
  static constexpr std::size_t maxAwaited = 4096;

  struct Update {
    std::int64_t entryID = 0;
    int hitIndex = 0;
    RouteHit::Delivery delivery;
    friend bool operator==(const Update&, const Update&) = default;
  };

  void take(const std::vector<HeldCopy>& copies) {
    if (copies.empty() && heldNow_.empty() && results_.empty()) return;  // the usual tick
    takeCopies(copies);
  }
  // True when this drain held nothing: no hit needs asking.
  bool noneHeld() const { return heldNow_.empty(); }
  // The delivery of a hit whose batch held its copy to `target`: its result
  // when known, else `heldBySysEx` (and the hit is awaited). None when the
  // copy wasn't held.
  std::optional<RouteHit::Delivery> deliveryFor(std::uint64_t batch, const OutputTarget& target, std::int64_t entryID,
                                                int hitIndex);
  std::vector<Update> settle() {
    if (results_.empty()) return {};
    return settleResults();
  }

  std::size_t awaitedCount() const { return awaited_.size(); }

 private:
  struct Key {
    std::uint64_t batch = 0;  // batches only grow, so the smallest key is the oldest
    OutputTarget::Kind kind = OutputTarget::Kind::endpoint;
    midi::ObjectRef endpoint = 0;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Hit {
    std::int64_t entryID = 0;
    int hitIndex = 0;
  };
  struct Result {
    midi::Status status = midi::status::ok;
    bool fresh = true;  // from this drain
  };
  void takeCopies(const std::vector<HeldCopy>& copies);
  std::vector<Update> settleResults();
  static Key keyOf(std::uint64_t batch, const OutputTarget& target);
  static RouteHit::Delivery deliveryOf(midi::Status status);

  std::set<Key> heldNow_;                  // held, as this drain recorded
  std::map<Key, Result> results_;          // settled, this drain's and the last one's unclaimed
  std::map<Key, std::vector<Hit>> awaited_;
};

}  // namespace korvane
