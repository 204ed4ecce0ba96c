#include "send/KeyboardPlayer.h"

#include "model/AppModel.h"
#include "send/SendActions.h"

namespace korvane::send {

bool KeyboardPlayer::handle(const ComputerKey& key) {
  if (leavesKeyToMenus(key.modifiers)) return false;
  const bool used = isUsedKey(key.character);
  if (key.isDown) {
    if (key.isRepeat) return used;  // a held key doesn't retrigger
    if (key.character == QLatin1Char('z')) {
      model_.shiftOctave(-1);
      return true;
    }
    if (key.character == QLatin1Char('x')) {
      model_.shiftOctave(+1);
      return true;
    }
    const auto offset = computerKeyOffset(key.character);
    if (!offset) return false;
    const int note = model_.keyboardBaseNote() + *offset;
    notesByKey_.insert(key.character, note);
    model_.playNotes({note});
    return true;
  }
  // X11 sends a held key's auto-repeat as release and press: the release ends nothing.
  if (key.isRepeat) return used;
  const auto found = notesByKey_.constFind(key.character);
  if (found == notesByKey_.constEnd()) return used;
  const int note = *found;
  notesByKey_.erase(found);
  releaseNotes(model_, {note});
  return true;
}

}  // namespace korvane::send
