#pragma once
// The pseudo-translation's markers: each translated text reads ⟦source⟧, so what a screen
// shows outside the markers did not go through Qt's translation.

#include <QString>

namespace korvane::testing {

inline constexpr QChar markOpen = QChar(0x27E6);   // ⟦
inline constexpr QChar markClose = QChar(0x27E7);  // ⟧

inline QString pseudoMarked(const QString& source) { return markOpen + source + markClose; }

// The parts of `text` outside every marked span (spans nest: a translated text can hold
// another as an argument), each span replaced by one blank.
inline QString outsideMarks(const QString& text) {
  QString outside;
  int depth = 0;
  for (const QChar c : text) {
    if (c == markOpen) {
      if (depth++ == 0) outside += QLatin1Char(' ');
    } else if (c == markClose) {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      outside += c;
    }
  }
  return outside;
}

}  // namespace korvane::testing
