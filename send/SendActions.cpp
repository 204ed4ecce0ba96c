/*
 * Applies the let-go rule: releaseNotes checks the model's latch and note length, collects the
 * matching held notes from a copy of the model's list, and ends each one through the model.
 */
#include "send/SendActions.h"

#include "model/AppModel.h"

namespace korvane::send {

// For example, latch off with a 250 ms length returns false, because the model ends timed notes
// itself.
bool releasesOnLetGo(bool latch, NoteLength length) { return !latch && length == NoteLength::hold; }

std::vector<HeldNote> heldNotesMatching(const std::vector<HeldNote>& held, const std::vector<int>& notes) {
  std::vector<HeldNote> matching;
  for (const int note : notes) {
    for (const auto& entry : held) {
      if (entry.note == note) matching.push_back(entry);
    }
  }
  return matching;
}

void releaseNotes(AppModel& model, const std::vector<int>& notes) {
  if (!releasesOnLetGo(model.latch(), model.noteLength())) return;
  // The list as read before the first release: each release changes the model's.
  const auto matching = heldNotesMatching(model.heldNotes(), notes);
  for (const auto& entry : matching) model.releaseHeldNote(entry);
}

}  // namespace korvane::send
