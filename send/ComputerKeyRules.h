#pragma once
// Pure rules of the computer-keyboard capture: which character a key event stands
// for, the key map (A to ; over 17 semitones, Z and X for the octave), which
// modifiers leave a key to the menus, and when the capture may act at all.

#include <QChar>
#include <QString>
#include <Qt>

#include <optional>
#include <utility>

namespace korvane::send {

// One key event as the handler sees it.
struct ComputerKey {
  QChar character;  // lower-cased: Shift and Caps Lock don't change the key
  bool isDown = false;
  bool isRepeat = false;  // an automatic repeat (press or release)
  Qt::KeyboardModifiers modifiers;
};

// The character of a key: the key code for ASCII keys (so Shift+A is still "a"),
// else the first character of the text; lower-cased. Null when there is none.
QChar keyCharacter(int qtKey, const QString& text);

// Semitones above the keyboard's base note: a w s e d f t g y h u j k o l p ;.
std::optional<int> computerKeyOffset(QChar character);
// Z, X and every mapped key: their events are swallowed.
bool isUsedKey(QChar character);

// Control, Alt or Meta held: the key belongs to the menus (Ctrl+. is All Notes Off).
bool leavesKeyToMenus(Qt::KeyboardModifiers modifiers);

// Telling X11's auto-repeat from real key strokes. X11 repeats a held key as a release
// and a press with one time stamp; Qt flags the pair only when both were read
// together, so under load a repeat can come through unflagged. A release whose key is
// still physically down is a repeat, and so is the press that follows it with the same
// time stamp.
class RepeatTracker {
 public:
  // `physicallyDown`: the key's state on the keyboard now, when the platform can tell.
  bool releaseIsRepeat(bool flagged, std::optional<bool> physicallyDown, quint32 nativeKey, quint64 timestamp);
  bool pressIsRepeat(bool flagged, quint32 nativeKey, quint64 timestamp);

 private:
  std::optional<std::pair<quint32, quint64>> repeatedRelease_;
};

// What the capture knows about the window when a key event arrives.
struct KeyContext {
  bool toWindow = false;       // the event's receiver is a top-level window (its first stop)
  bool windowIsActive = false;
  bool modalOpen = false;      // a modal dialog (the pad editor, a message box) is open
  bool isViewWindow = false;   // the window is the one that shows the Send view
  bool focusTakesText = false; // a text field, spin box or editable combo box has the focus
};
// The capture acts once per event, at the window, and only where typing can't be meant.
bool shouldHandle(const KeyContext& context);

}  // namespace korvane::send
