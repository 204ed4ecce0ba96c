/*
 * Builds the settings form's fixed choices and texts, and maps stored values back to picker
 * indices. Choices are rebuilt on every call rather than cached, so titles follow the current
 * translation and locale.
 */
#include "menubar/SettingsRules.h"

#include <QCoreApplication>
#include <QLocale>

#include "model/PortNames.h"

namespace korvane::menubar {

std::array<AppearanceChoice, 3> appearanceChoices() {
  return {{{QCoreApplication::translate("SettingsRules", "Match System"), QStringLiteral("system")},
           {QCoreApplication::translate("SettingsRules", "Dark"), QStringLiteral("dark")},
           {QCoreApplication::translate("SettingsRules", "Light"), QStringLiteral("light")}}};
}

// Linear search over the stored raw values. An unmatched value, such as "blue", falls back to
// index 0, the first choice.
int appearanceIndex(const QString& stored) {
  const auto choices = appearanceChoices();
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].raw == stored) return static_cast<int>(i);
  return 0;
}

std::array<MiddleCChoice, 2> middleCChoices() {
  return {{{QStringLiteral("C3"), MiddleC::c3}, {QStringLiteral("C4"), MiddleC::c4}}};
}

std::array<CapacityChoice, 3> capacityChoices(const QLocale& locale) {
  // The capacities are fixed. The loop only fills in the titles, so 10000 becomes "%1 messages"
  // with 10000 formatted in the locale's number style.
  std::array<CapacityChoice, 3> choices{{{QString(), 1000}, {QString(), 10000}, {QString(), 50000}}};
  for (CapacityChoice& choice : choices)
    choice.title = QCoreApplication::translate("SettingsRules", "%1 messages").arg(locale.toString(choice.capacity));
  return choices;
}

int capacityIndex(std::int64_t capacity) {
  // Only the counts are compared, so the default locale used here doesn't affect the result. A
  // capacity such as 5000 returns -1.
  const auto choices = capacityChoices();
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].capacity == capacity) return static_cast<int>(i);
  return -1;
}

bool renameEnabled(const QString& draftSource, const QString& draftDestination, const QString& storedSource,
                   const QString& storedDestination) {
  // This is an exact QString comparison: a draft that differs from the stored name only by a
  // trailing space still enables Rename.
  return draftSource != storedSource || draftDestination != storedDestination;
}

bool portNameFits(const QString& name) {
  // The name fits when keptPortName returns its UTF-8 text unchanged, meaning nothing would be cut
  // or dropped.
  const std::string text = name.toStdString();
  return keptPortName(text) == text;
}

QString showInTrayHelpText() {
  return QCoreApplication::translate(
      "SettingsRules",
      "With this on, closing the main window keeps Korvane (and its routes) running in the system tray. "
      "Quit from the tray icon.");
}

QString noteNamesFooter() {
  return QCoreApplication::translate(
      "SettingsRules", "Scientific pitch notation calls note 60 C4. Logic, Ableton Live and Yamaha call it C3.");
}

QString virtualPortsFooter() {
  return QCoreApplication::translate(
      "SettingsRules", "Other programs connect by client and port number, which a rename keeps, so renaming is safe.");
}

}  // namespace korvane::menubar
