#pragma once
// The route hits whose routed copy waits behind another input's SysEx (the
// engine's DestinationGate holds it): such a hit shows `heldBySysEx` until
// the engine says how the copy went, and then `accepted` or `failed`, as a
// bus hit's `awaitingBus` turns into what its echo shows.
//
// Each tick hands over the drain's held copies (`take`), ranges of batches
// per target; ingest asks for the delivery of each hit (`deliveryFor`),
// message by message, since a real-time message of a held batch went at
// once; after ingest `settle` gives the awaited hits whose result came. A
// result can come drains before the record that its copy was held (the copy
// went out before its receive call finished), so a result is kept until the
// engine says that every receive call up to its batches has recorded.
// Every awaited hit is kept until its result comes: the gate settles every
// copy it held.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engine/LogEntry.h"
#include "engine/MIDIEngine.h"

namespace korvane {

class HeldDeliveries {
 public:
  struct Update {
    std::int64_t entryID = 0;
    int hitIndex = 0;
    RouteHit::Delivery delivery;
    friend bool operator==(const Update&, const Update&) = default;
  };

  void take(const std::vector<HeldCopy>& copies, std::uint64_t recordedThrough) {
    if (copies.empty() && held_.empty() && results_.empty()) return;  // the usual tick
    takeCopies(copies, recordedThrough);
  }
  // True when this drain held nothing: no hit needs asking.
  bool noneHeld() const { return held_.empty(); }
  // The delivery of a hit whose routed copy of `word` (the message's first
  // word) went to `target` in `batch`: its result when known, else
  // `heldBySysEx` (and the hit is awaited). None when the copy wasn't held.
  std::optional<RouteHit::Delivery> deliveryFor(std::uint64_t batch, const OutputTarget& target, std::uint32_t word,
                                                std::int64_t entryID, int hitIndex);
  std::vector<Update> settle() {
    if (fresh_.empty() && results_.empty()) return {};
    return settleResults();
  }

  std::size_t awaitedCount() const { return awaited_.size(); }

 private:
  struct Key {  // a target, then a batch: a target's keys are in batch order
    OutputTarget::Kind kind = OutputTarget::Kind::endpoint;
    midi::ObjectRef endpoint = 0;
    std::uint64_t batch = 0;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Held {  // the batches from the key's to `last`
    std::uint64_t last = 0;
    bool sysexWentFirst = false;  // one batch: its first SysEx went at once (and still to come)
  };
  struct Result {  // the batches from the key's to `last`
    std::uint64_t last = 0;
    midi::Status status = midi::status::ok;
  };
  struct Hit {
    std::int64_t entryID = 0;
    int hitIndex = 0;
  };
  void takeCopies(const std::vector<HeldCopy>& copies, std::uint64_t recordedThrough);
  std::vector<Update> settleResults();
  const Result* resultFor(const Key& key) const;
  static Key keyOf(const OutputTarget& target, std::uint64_t batch);
  static RouteHit::Delivery deliveryOf(midi::Status status);

  std::map<Key, Held> held_;        // held, as this drain recorded
  std::map<Key, Result> results_;   // settled, kept while a held record may still come
  std::vector<HeldCopy> fresh_;     // settled in this drain, in order
  std::uint64_t recordedThrough_ = 0;
  std::map<Key, std::vector<Hit>> awaited_;
};

}  // namespace korvane
