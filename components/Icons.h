#pragma once
// Symbol images: each symbol name the views use maps to one icon of the
// bootstrap-icons set (or one of our own drawings), compiled into the binary and
// tinted by replacing its currentColor before rendering.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringView>

namespace korvane {

// The resource file name (without ".svg") for a platform symbol name, or an
// empty string for a name the table doesn't know.
QString iconFileFor(QStringView symbolName);

// Where a symbol's ink goes in its square (as fractions of the side), given where the
// drawing puts it: centred, and scaled so that every symbol has about the same visual
// weight (the geometric mean of its width and height is 0.8 of the side) without any
// side passing 0.95 of the square. So a pause glyph matches the trash can, and a tall
// plug isn't dwarfed by a round globe.
QRectF normalisedInkRect(const QRectF& ink);
// The ink's bounding box of a symbol as drawn, in fractions of its square; empty when unknown.
QRectF symbolInkRect(const QString& symbolName);

// The symbol drawn in `colour` into a square of `size` logical pixels at the
// given device-pixel ratio; a null pixmap for an unknown symbol.
QPixmap symbolPixmap(const QString& symbolName, const QColor& colour, int size, qreal devicePixelRatio = 1.0);
// An 8-pixel square of the colour with rounded corners: the swatch beside a group or key name.
QPixmap swatchPixmap(const QColor& colour, qreal devicePixelRatio);
QIcon symbolIcon(const QString& symbolName, const QColor& colour, int size = 16);

}  // namespace korvane
