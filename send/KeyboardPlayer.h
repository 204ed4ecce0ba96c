#pragma once
// Turns computer keys into model calls: a mapped key plays its note from the
// keyboard's base note, Z and X shift the octave, and the release of a key ends
// the note its press started (not the note it would start now), while notes last
// as long as they are held. The Send view owns one per showing.

#include <QChar>
#include <QHash>

#include "send/ComputerKeyRules.h"

namespace korvane {
class AppModel;
}

namespace korvane::send {

class KeyboardPlayer {
 public:
  explicit KeyboardPlayer(AppModel& model) : model_(model) {}

  // True when the key was used (its event is swallowed).
  bool handle(const ComputerKey& key);
  // Forgets the keys held down (a new showing of the Send view).
  void reset() { notesByKey_.clear(); }
  const QHash<QChar, int>& notesByKey() const { return notesByKey_; }

 private:
  AppModel& model_;
  QHash<QChar, int> notesByKey_;  // for every key held down, the note its press started
};

}  // namespace korvane::send
