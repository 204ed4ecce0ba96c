/*
 * Maps key events to lower-case characters and semitone offsets, decides which keys are swallowed
 * or left to the menus, and gates the capture on the window's state. RepeatTracker keeps one
 * pending repeated release between calls, so a release must come before its paired press.
 */
#include "send/ComputerKeyRules.h"

namespace korvane::send {

QChar keyCharacter(int qtKey, const QString& text) {
  // Printable ASCII other than space uses the key code. For example, Key_A (0x41) gives 'a' and
  // Key_Semicolon (0x3B) gives ';'.
  if (qtKey > 0x20 && qtKey < 0x7f) return QChar(qtKey).toLower();
  if (!text.isEmpty()) return text.at(0).toLower();
  return {};
}

std::optional<int> computerKeyOffset(QChar character) {
  switch (character.unicode()) {
    case 'a': return 0;
    case 'w': return 1;
    case 's': return 2;
    case 'e': return 3;
    case 'd': return 4;
    case 'f': return 5;
    case 't': return 6;
    case 'g': return 7;
    case 'y': return 8;
    case 'h': return 9;
    case 'u': return 10;
    case 'j': return 11;
    case 'k': return 12;
    case 'o': return 13;
    case 'l': return 14;
    case 'p': return 15;
    case ';': return 16;
    default: return std::nullopt;
  }
}

bool isUsedKey(QChar character) {
  return computerKeyOffset(character).has_value() || character == QLatin1Char('z') || character == QLatin1Char('x');
}

bool leavesKeyToMenus(Qt::KeyboardModifiers modifiers) {
  return (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

bool RepeatTracker::releaseIsRepeat(bool flagged, std::optional<bool> physicallyDown, quint32 nativeKey,
                                    quint64 timestamp) {
  // Each release clears any earlier record, so only the latest unflagged repeat can pair with a
  // press.
  repeatedRelease_.reset();
  if (flagged) return true;
  // An unknown physical state counts as released.
  if (physicallyDown.value_or(false)) {
    repeatedRelease_ = std::make_pair(nativeKey, timestamp);
    return true;
  }
  return false;
}

bool RepeatTracker::pressIsRepeat(bool flagged, quint32 nativeKey, quint64 timestamp) {
  // The record is used up here, so only the press that comes right after the release can match it.
  const auto release = std::exchange(repeatedRelease_, std::nullopt);
  if (flagged) return true;
  return release && release->first == nativeKey && release->second == timestamp;
}

bool shouldHandle(const KeyContext& context) {
  // All five conditions must hold at once.
  return context.toWindow && context.windowIsActive && !context.modalOpen && context.isViewWindow &&
         !context.focusTakesText;
}

}  // namespace korvane::send
