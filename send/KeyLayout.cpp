/*
 * Computes the on-screen piano's geometry and lighting without touching any widget. layoutKeys
 * builds the white and black key rectangles from a base note and a size, and keyAt hit-tests those
 * rectangles with holds. keyLight picks a light source and brightness from the maps of sent and
 * incoming notes. The accessible name spans from the base note to the note 24 semitones above it.
 */
#include "send/KeyLayout.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

#include "engine/TextForms.h"

namespace korvane::send {

namespace {

// Semitone offset of each of the seven white keys within an octave, in the order C D E F G A B
// when the base note is a C.
constexpr std::array<int, 7> whiteOffset = {0, 2, 4, 5, 7, 9, 11};

// White-key index within the octave to the semitone of the black key on its right.
std::optional<int> blackKeyOffset(int whiteIndex) {
  // Indices 2 and 6 (E and B) have no black key to their right, so they yield none.
  switch (whiteIndex) {
    case 0: return 1;
    case 1: return 3;
    case 3: return 6;
    case 4: return 8;
    case 5: return 10;
    default: return std::nullopt;
  }
}

}  // namespace

KeyLayout layoutKeys(int whiteKeyCount, int baseNote, double width, double height) {
  KeyLayout keys;
  // A zero or negative key count or width gives an empty layout before the division. A NaN width
  // also fails the > test.
  if (whiteKeyCount <= 0 || !(width > 0)) return keys;
  const double w = width / whiteKeyCount;
  keys.white.reserve(static_cast<std::size_t>(whiteKeyCount));
  for (int i = 0; i < whiteKeyCount; ++i) {
    // White key i lies in octave i / 7 at scale step i % 7. For example, with base note 48, key 9
    // is 48 + 12 + 4 = 64.
    keys.white.push_back({baseNote + 12 * (i / 7) + whiteOffset[static_cast<std::size_t>(i % 7)],
                          QRectF(i * w, 0, w, height)});
  }
  // Each black key is centred on x = j·w, the left edge of white key j, and white key j − 1 picks
  // which black key it is. Starting at j = 1 keeps a black key off the left edge, and stopping
  // before whiteKeyCount keeps one off the right edge.
  for (int j = 1; j < whiteKeyCount; ++j) {
    const int k = (j - 1) % 7;
    if (const auto offset = blackKeyOffset(k)) {
      const double blackWidth = 0.6 * w;
      // For example, with w = 20 and j = 1, the key spans x 14 to 26 and plays base note + 1.
      keys.black.push_back({baseNote + 12 * ((j - 1) / 7) + *offset,
                            QRectF(j * w - 0.5 * blackWidth, 0, blackWidth, 0.62 * height)});
    }
  }
  return keys;
}

bool holds(const QRectF& rect, QPointF point) {
  return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
         point.y() < rect.bottom();
}

std::optional<int> keyAt(const KeyLayout& keys, QPointF point) {
  for (const auto& key : keys.black) {
    if (holds(key.rect, point)) return key.note;
  }
  for (const auto& key : keys.white) {
    if (holds(key.rect, point)) return key.note;
  }
  return std::nullopt;
}

// Velocity 1 gives about 0.454, 64 gives about 0.727 and 127 gives exactly 1. Out-of-range
// velocities are clamped first.
double lightLevel(int velocity) { return (std::clamp(velocity, 1, 127) * 0.55) / 127.0 + 0.45; }

KeyLight keyLight(int note, const std::map<int, int>& sent, const std::map<int, int>& incoming) {
  if (const auto found = sent.find(note); found != sent.end()) return {LightSource::sent, lightLevel(found->second)};
  if (const auto found = incoming.find(note); found != incoming.end())
    return {LightSource::incoming, lightLevel(found->second)};
  // A note found in neither map gets the default light: source none, level 0.
  return {};
}

bool showsLabel(int note) { return note % 12 == 0; }

QString keyboardAccessibleName(int baseNote, MiddleC middleC) {
  const QString lowest = QString::fromStdString(noteName(baseNote, middleC));
  const QString highest = QString::fromStdString(noteName(baseNote + 24, middleC));
  return QCoreApplication::translate("KeyLayout", "Keyboard, %1 to %2").arg(lowest, highest);
}

QString keyboardAccessibleHint() {
  return QCoreApplication::translate("KeyLayout", "Use the computer keyboard: A through K play the white keys.");
}

}  // namespace korvane::send
