#pragma once
// The shared colours: the accent and bend colours, and the colour
// of each message kind and message group. Colours that are semantic (secondary)
// or system colours resolve against the palette they are given.

#include "engine/MessageModel.h"

#include <QColor>
#include <QPalette>

namespace korvane {

// The application's "AccentColor" resource, read once on first use.
QColor accentColor();
// sRGB (0.85, 0.30, 0.78).
QColor bendColor();

QColor kindColor(MessageKind kind, const QPalette& palette);
// A status dot's or status text's colour: green while running, orange when held back or in
// trouble, red when it failed, else secondary (the status bar, route rows and deliveries).
enum class StatusColor { secondary, green, orange, red };
QColor statusColor(StatusColor status, const QPalette& palette);
QColor groupColor(MessageGroup group, const QPalette& palette);

// The colours above fill dots, pills and bars; a text in one of them takes its hue in a
// shade that reads: darker in light, lighter in dark.
// A coloured text on the surfaces of `palette` (theme::textGround).
QColor textColor(const QColor& colour, const QPalette& palette);
// A coloured text on a pill or tag filled with `fill` (translucent) over those surfaces.
QColor textColorOn(const QColor& colour, const QColor& fill, const QPalette& palette);

}  // namespace korvane
