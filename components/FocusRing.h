#pragma once
// The one focus indicator of Korvane's painted controls and of its style: a ring in the
// accent colour following the control's shape just inside its bounds. Where the accent
// stands less than 3:1 clear of what lies behind the ring (the dark window), a lighter
// shade of it takes its place (a darker one on a light ground). The ring stands clear of
// both its sides: on a face it doesn't stand clear of (a button's, a selected row's), a
// shade that reads on both takes its place, or where none does (an accent fill on the
// light window), a band that reads on the fill parts the ring from it.

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace korvane {

// The ring's colour over `behind`: the accent, shaded as far as it needs to read there.
QColor focusRingColour(const QColor& behind);
// The ring on a control filled with `fill` (its edge, opaque or laid over `ground`) that
// stands on `ground`: the accent shaded to read on the ground; where that doesn't read on
// the fill, a shade that reads on both; where none does, the first with a band (`band`
// valid) between it and the fill: the ground, or its shade that reads on the fill.
struct FocusRingColours {
  QColor ring;
  QColor band;
};
FocusRingColours focusRingColours(const QColor& fill, const QColor& ground);
// The ring around `box`, its corners rounded by `radius`, drawn over `behind`.
void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const QColor& behind, double width = 2);
// The ring around `box` on a control filled with `fill` (its edge, opaque or laid over
// `ground`) that stands on `ground`: the ring reads against the ground outside it, and
// itself or through its band against the fill inside it (focusRingColours).
void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const QColor& fill, const QColor& ground,
                    double width = 2);
// A painted control shows the ring while it holds the keyboard focus of the active window.
bool showsFocusRing(const QWidget* widget);
// The colour behind a control: its window's background.
QColor groundOf(const QWidget* widget);

}  // namespace korvane
