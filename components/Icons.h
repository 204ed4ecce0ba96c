#pragma once
// Symbol images: each platform symbol name the Parts use maps to one icon of the
// bootstrap-icons set (or one of our own drawings), compiled into the binary and
// tinted by replacing its currentColor before rendering.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringView>

namespace korvane {

// The resource file name (without ".svg") for a platform symbol name, or an
// empty string for a name the table doesn't know.
QString iconFileFor(QStringView symbolName);

// The symbol drawn in `colour` into a square of `size` logical pixels at the
// given device-pixel ratio; a null pixmap for an unknown symbol.
QPixmap symbolPixmap(const QString& symbolName, const QColor& colour, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& symbolName, const QColor& colour, int size = 16);

}  // namespace korvane
