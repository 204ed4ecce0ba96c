#pragma once
// The one focus indicator of Korvane's painted controls and of its style: a ring in the
// accent colour following the control's shape just inside its bounds. Where the accent
// stands less than 3:1 clear of what lies behind the ring (the dark window), a lighter
// shade of it takes its place (a darker one on a light ground).

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace korvane {

// The ring's colour over `behind`: the accent, shaded as far as it needs to read there.
QColor focusRingColour(const QColor& behind);
// The ring around `box`, its corners rounded by `radius`, drawn over `behind`.
void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const QColor& behind, double width = 2);
// A painted control shows the ring while it holds the keyboard focus of the active window.
bool showsFocusRing(const QWidget* widget);
// The colour behind a control: its window's background.
QColor groundOf(const QWidget* widget);

}  // namespace korvane
