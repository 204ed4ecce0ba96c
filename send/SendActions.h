#pragma once
// What letting go of a key or pad does, shared by the piano keyboard, the computer
// keys and the pads: with latch off and "While held", every held note of those
// numbers ends, whoever started it; otherwise nothing (the model ends timed notes,
// and latched notes end at their next press).

#include <vector>

#include "model/Records.h"

namespace korvane {
class AppModel;
}

namespace korvane::send {

bool releasesOnLetGo(bool latch, NoteLength length);

// The held notes to end for the given note numbers: for each number in order, every
// held note of that number in list order (a note listed twice comes up twice; the
// model's release by token ends it once).
std::vector<HeldNote> heldNotesMatching(const std::vector<HeldNote>& held, const std::vector<int>& notes);

// Ends the held notes of these numbers when the rule above says so.
void releaseNotes(AppModel& model, const std::vector<int>& notes);

}  // namespace korvane::send
