#pragma once
// Pure rules of the latest-message card: the texts of each of its three lines for an
// entry, so tests read them without a window.

#include <QString>

#include "engine/LogEntry.h"
#include "engine/MessageModel.h"

namespace korvane::menubar {

struct LatestCardTexts {
  MessageKind kind = MessageKind::other;  // the badge
  QString time;     // elapsedText of the entry's time
  QString value;    // valueText, the large line
  QString beside;   // the meter ("velocity 100"), else the title text
  QString source;   // "Keystation 49 · ch 1", or the name alone without a channel
  QString bytes;    // hexText of the raw bytes, at most 6 before the shortened tail
  friend bool operator==(const LatestCardTexts&, const LatestCardTexts&) = default;
};

LatestCardTexts latestCardTexts(const LogEntry& entry, MiddleC middleC);

// The meter's label in lower case, a blank, then its value: "velocity 100".
QString meterText(const std::string& label, int value);
// The source name, with " · ch " and the channel when the entry has one.
QString sourceText(const LogEntry& entry);

inline constexpr std::size_t cardByteLimit = 6;
// The large value line's size relative to the body text style (30 points over 13).
inline constexpr double valueFontScale = 30.0 / 13.0;

QString noMessagesText();

}  // namespace korvane::menubar
