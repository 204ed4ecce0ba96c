/*
 * Resolves the shared colours. The accent is read once from a resource file, and the bend colour
 * is fixed. Message kinds, groups and statuses map onto the theme's system or semantic colours,
 * resolved against the palette passed in. The text helpers pass a hue through theme::readableOn
 * against the text ground; for textColorOn, that ground first has a fill composited over it.
 */
#include "components/Colors.h"

#include "components/Theme.h"
#include "resources/KorvaneResources.h"

#include <QFile>

namespace korvane {

using theme::SystemColor;

QColor accentColor() {
  // A function-local static: a thread-safe once-only initialisation.
  static const QColor accent = [] {
    // This runs before the ":/" path is opened.
    initResources();
    QFile file(QStringLiteral(":/korvane/accent-color.txt"));
    QColor colour;
    // Trimming drops surrounding whitespace such as a trailing newline. A missing file, an empty
    // file or text that fromString can't parse leaves the colour invalid, and the fixed fallback
    // is used.
    if (file.open(QIODevice::ReadOnly)) colour = QColor::fromString(QString::fromUtf8(file.readAll()).trimmed());
    return colour.isValid() ? colour : QColor(94, 92, 230);
  }();
  return accent;
}

QColor bendColor() {
  // The same in light and dark, since it ignores the palette.
  static const QColor bend = QColor::fromRgbF(0.85f, 0.30f, 0.78f, 1.0f);
  return bend;
}

QColor kindColor(MessageKind kind, const QPalette& palette) {
  switch (kind) {
    case MessageKind::noteOn: return theme::system(SystemColor::blue, palette);
    case MessageKind::noteOff: return theme::semantic(theme::Semantic::secondary, palette);
    // Both pressure kinds share cyan, the same colour as the aftertouch group.
    case MessageKind::polyPressure:
    case MessageKind::channelPressure: return theme::system(SystemColor::cyan, palette);
    case MessageKind::controlChange: return theme::system(SystemColor::orange, palette);
    case MessageKind::programChange: return theme::system(SystemColor::teal, palette);
    case MessageKind::pitchBend: return bendColor();
    case MessageKind::sysex: return theme::system(SystemColor::pink, palette);
    // Any kind not listed above is gray.
    default: return theme::system(SystemColor::gray, palette);
  }
}

QColor groupColor(MessageGroup group, const QPalette& palette) {
  switch (group) {
    case MessageGroup::notes: return theme::system(SystemColor::blue, palette);
    case MessageGroup::control: return theme::system(SystemColor::orange, palette);
    case MessageGroup::pitchBend: return bendColor();
    case MessageGroup::aftertouch: return theme::system(SystemColor::cyan, palette);
    case MessageGroup::program: return theme::system(SystemColor::teal, palette);
    case MessageGroup::sysex: return theme::system(SystemColor::pink, palette);
    case MessageGroup::system: return theme::system(SystemColor::gray, palette);
  }
  // Reached only for a value outside the listed groups, which then gets gray like system messages.
  return theme::system(SystemColor::gray, palette);
}

QColor statusColor(StatusColor status, const QPalette& palette) {
  switch (status) {
    case StatusColor::green: return theme::system(SystemColor::green, palette);
    case StatusColor::orange: return theme::system(SystemColor::orange, palette);
    case StatusColor::red: return theme::system(SystemColor::red, palette);
    // Secondary breaks out of the switch so that it and any value outside the enum share the
    // return below.
    case StatusColor::secondary: break;
  }
  return theme::semantic(theme::Semantic::secondary, palette);
}

QColor textColor(const QColor& colour, const QPalette& palette) {
  return theme::readableOn(colour, theme::textGround(palette));
}

QColor textColorOn(const QColor& colour, const QColor& fill, const QPalette& palette) {
  // The fill is translucent, so it is composited over the ground first and the text is checked
  // against the colour that actually shows.
  return theme::readableOn(colour, theme::over(fill, theme::textGround(palette)));
}

}  // namespace korvane
