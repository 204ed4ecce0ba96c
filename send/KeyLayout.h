#pragma once
// Pure rules of the on-screen piano: where each key lies, which key a point hits,
// how brightly a key lights for a velocity, and the keyboard's texts.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "engine/MessageModel.h"

namespace korvane::send {

struct Key {
  int note = 0;
  QRectF rect;  // in the keyboard's own coordinates, origin top-left

  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyLayout {
  std::vector<Key> white;
  std::vector<Key> black;
};

// White keys side by side over the whole width; black keys 60 % as wide and 62 % as
// tall, centred on the boundary between two white keys.
KeyLayout layoutKeys(int whiteKeyCount, int baseNote, double width, double height);

// A rectangle holds a point on its left and top edges but not on its right and
// bottom edges (QRectF::contains would take all four).
bool holds(const QRectF& rect, QPointF point);

// The note under a point: black keys first, so they win where they overlap white keys.
std::optional<int> keyAt(const KeyLayout& keys, QPointF point);

enum class LightSource { none, sent, incoming };

struct KeyLight {
  LightSource source = LightSource::none;
  double level = 0;  // 0 unlit, else 0.45 to 1

  friend bool operator==(const KeyLight&, const KeyLight&) = default;
};

// (clamp(velocity, 1, 127) × 0.55) / 127 + 0.45.
double lightLevel(int velocity);
// Sent notes win over incoming ones.
KeyLight keyLight(int note, const std::map<int, int>& sent, const std::map<int, int>& incoming);

// Only the C keys carry their name.
bool showsLabel(int note);

// "Keyboard, C3 to C5".
QString keyboardAccessibleName(int baseNote, MiddleC middleC);
QString keyboardAccessibleHint();

}  // namespace korvane::send
