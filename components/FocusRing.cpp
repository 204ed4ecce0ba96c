#include "components/FocusRing.h"

#include "components/Colors.h"
#include "components/Theme.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace korvane {

namespace {
QColor opaqueGround(const QColor& ground) {
  return ground.isValid() ? theme::over(ground, Qt::white) : QColor(Qt::white);
}

void strokeRing(QPainter& painter, const QRectF& box, double radius, const QColor& colour, double width) {
  painter.setPen(QPen(colour, width));
  const double inset = width / 2;
  const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
  const double rounded = std::max(0.0, std::min(radius - inset, std::min(ring.width(), ring.height()) / 2));
  painter.drawRoundedRect(ring, rounded, rounded);
}
}  // namespace

QColor focusRingColour(const QColor& behind) {
  // A ring needs 3:1; the shade allows for thin antialiased strokes, which keeps it there
  // over the lighter grounds on the window too (cards, pads, the glass of a button).
  return theme::readableOn(accentColor(), opaqueGround(behind), theme::largeTextContrast);
}

FocusRingColours focusRingColours(const QColor& fill, const QColor& ground) {
  const QColor outside = opaqueGround(ground);
  const QColor inside = theme::over(fill.isValid() ? fill : outside, outside);
  const QColor ring = focusRingColour(outside);
  const double least = theme::largeTextContrast;
  if (theme::contrast(ring, inside) >= least) return {ring, {}};
  // Lighter or darker still, away from the fill, as long as the ground allows.
  if (const QColor both = theme::readableOn(ring, inside, least); theme::contrast(both, outside) >= least)
    return {both, {}};
  // The ground is the band of a ring drawn a little way out from its control.
  if (theme::contrast(outside, inside) >= least) return {ring, outside};
  return {ring, theme::readableOn(outside, inside, least)};
}

void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const QColor& behind, double width) {
  paintFocusRing(painter, box, radius, behind, behind, width);
}

void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const QColor& fill, const QColor& ground,
                    double width) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(1);
  painter.setBrush(Qt::NoBrush);
  const FocusRingColours colours = focusRingColours(fill, ground);
  if (colours.band.isValid())
    strokeRing(painter, box.adjusted(width, width, -width, -width), radius - width, colours.band, width);
  strokeRing(painter, box, radius, colours.ring, width);
  painter.restore();
}

bool showsFocusRing(const QWidget* widget) { return widget && widget->hasFocus(); }

QColor groundOf(const QWidget* widget) {
  return widget ? widget->window()->palette().color(QPalette::Window) : QColor(Qt::white);
}

}  // namespace korvane
