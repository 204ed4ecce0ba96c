/*
 * Stateless helpers for the Send screen: width arithmetic for the layout, translated texts, slider
 * rounding, the destination lookup and the reading and writing of pad note texts. Each takes
 * everything it needs as arguments.
 */
#include "send/SendRules.h"

#include <algorithm>
#include <QCoreApplication>
#include <QStringList>

#include <cmath>
#include <utility>

#include "engine/TextForms.h"

namespace korvane::send {

// 48 is the two 24-point page paddings. A width of 740 leaves 692 and stacks; 744 leaves 696 and
// does not.
bool shouldStackCards(double scrollWidth) { return scrollWidth - 48 < 696; }

int controlColumnCount(double gridWidth) {
  // Each box counts 202, and adding one 12-point gap makes up for the gap the last box lacks. For
  // example, 600 gives 612 / 202 = 3.03, so 3 columns.
  return std::clamp(static_cast<int>(std::trunc((gridWidth + 12) / 202)), 1, 4);
}

// The inverse of controlColumnCount: 3 columns need 594, and (594 + 12) / 202 is exactly 3.
int controlGridWidth(int columns) { return columns * 202 - 12; }

// For example, 330 gives 340 / 114 = 2.98, so 2 pads per row. Even a width of 0 yields 1.
int padColumnCount(double width) { return std::max(1, static_cast<int>(std::trunc((width + 10) / 114))); }

QString subtitleText(bool destinationListed, int channel, int velocity) {
  if (!destinationListed) return QCoreApplication::translate("SendRules", "No destination");
  return QCoreApplication::translate("SendRules", "Ch %1 · Vel %2").arg(channel).arg(velocity);
}

QString noteLengthLabel(NoteLength length) {
  switch (length) {
    case NoteLength::hold: return QCoreApplication::translate("SendRules", "While held");
    case NoteLength::ms100: return QCoreApplication::translate("SendRules", "100 ms");
    case NoteLength::ms250: return QCoreApplication::translate("SendRules", "250 ms");
    case NoteLength::ms500: return QCoreApplication::translate("SendRules", "500 ms");
    case NoteLength::second: return QCoreApplication::translate("SendRules", "1 second");
  }
  // Reached only for a value outside the cases above, which falls back to the untranslated label.
  const std::string_view text = label(length);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// std::lround rounds halves away from zero: 63.5 becomes 64 and −0.5 becomes −1.
int roundedSliderValue(double value) { return static_cast<int>(std::lround(value)); }

std::optional<int> sliderWrite(double sliderValue, int current) {
  const int rounded = roundedSliderValue(sliderValue);
  // For example, a slider at 99.6 with current 100 rounds to 100 and writes nothing.
  if (rounded == current) return std::nullopt;
  return rounded;
}

const EndpointInfo* listedDestination(const std::vector<EndpointInfo>& outputs, std::optional<std::int32_t> id) {
  if (!id) return nullptr;
  const auto found =
      std::find_if(outputs.begin(), outputs.end(), [&](const EndpointInfo& output) { return output.uniqueID == *id; });
  // The pointer refers into outputs and is valid only while that vector is unchanged.
  return found == outputs.end() ? nullptr : &*found;
}

QString controllerMenuTitle(int number) {
  const auto name = controllerName(number);
  if (!name) return QCoreApplication::translate("SendRules", "Undefined");
  return QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size()));
}

QString controllerMenuItemText(int number, const std::string& name) {
  return QCoreApplication::translate("SendRules", "%1 · %2", "controller number, then its name")
      .arg(QString::number(number), QString::fromStdString(name));
}

QString sendCCLabel(int number) { return QCoreApplication::translate("SendRules", "Send CC %1").arg(number); }

QKeySequence allNotesOffShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_Period); }

QString allNotesOffHelpText() {
  return QCoreApplication::translate("SendRules", "Release held notes and send All Notes Off on every channel (%1)")
      .arg(allNotesOffShortcut().toString(QKeySequence::NativeText));
}

bool isPadActive(const Pad& pad, const std::vector<HeldNote>& held) {
  // An empty pad is never active; std::all_of alone would report true for no notes.
  if (pad.notes.empty()) return false;
  return std::all_of(pad.notes.begin(), pad.notes.end(), [&](int note) {
    // Only the note number is compared, so a held note on any channel or output counts.
    return std::any_of(held.begin(), held.end(), [note](const HeldNote& entry) { return entry.note == note; });
  });
}

QString notesText(const std::vector<int>& notes, MiddleC middleC) {
  QStringList names;
  for (const int note : notes) names << QString::fromStdString(noteName(note, middleC));
  return names.join(QLatin1Char(' '));
}

std::vector<QString> splitTokens(const QString& text) {
  std::vector<QString> tokens;
  QString current;
  for (const QChar character : text) {
    if (character == QLatin1Char(' ') || character == QLatin1Char(',')) {
      // Separators that follow one another produce no empty token: "C4, E4" gives C4 and E4.
      if (!current.isEmpty()) tokens.push_back(std::exchange(current, QString()));
    } else {
      current += character;
    }
  }
  if (!current.isEmpty()) tokens.push_back(current);
  return tokens;
}

std::optional<std::vector<int>> parseNotesText(const QString& text, MiddleC middleC) {
  const auto tokens = splitTokens(text);
  // A text made only of spaces and commas yields none.
  if (tokens.empty()) return std::nullopt;
  std::vector<int> notes;
  for (const auto& token : tokens) {
    const auto note = parseNote(token.toStdString(), middleC);
    // A single invalid token rejects the whole text.
    if (!note) return std::nullopt;
    notes.push_back(*note);
  }
  // Every token is checked before the cut to eight, so an invalid ninth token still rejects the
  // text.
  if (notes.size() > 8) notes.resize(8);
  return notes;
}

}  // namespace korvane::send
