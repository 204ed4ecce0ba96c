#pragma once
// Pure rules of the settings form: its fixed texts and choices, which log-capacity
// item shows, and when "Rename" is enabled.

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>

#include "engine/MessageModel.h"

namespace korvane::menubar {

inline constexpr int settingsFormWidth = 480;

struct AppearanceChoice {
  QString title;
  QString raw;  // the stored value
};
// "Match System", "Dark", "Light", in the order of the appearance's cases.
std::array<AppearanceChoice, 3> appearanceChoices();
// The item index of a stored appearance; anything unrecognised shows "Match System".
int appearanceIndex(const QString& stored);

struct MiddleCChoice {
  QString title;
  MiddleC middleC;
};
std::array<MiddleCChoice, 2> middleCChoices();

struct CapacityChoice {
  QString title;
  int capacity;
};
// "1,000 messages" (1000), "10,000 messages" (10000), "50,000 messages" (50000), the
// counts in the locale's grouping.
std::array<CapacityChoice, 3> capacityChoices(const QLocale& locale = QLocale());
// The item showing the capacity, or -1 when none has it (the picker then shows none).
int capacityIndex(std::int64_t capacity);

// Enabled while either field differs from its stored name (exact comparison).
bool renameEnabled(const QString& draftSource, const QString& draftDestination, const QString& storedSource,
                   const QString& storedDestination);

// A port-name field takes no more than the sequencer keeps of a name (keptPortName):
// typing stops at its length in UTF-8 bytes, and control characters don't go in.
bool portNameFits(const QString& name);

QString showInTrayHelpText();
QString noteNamesFooter();
QString virtualPortsFooter();

}  // namespace korvane::menubar
