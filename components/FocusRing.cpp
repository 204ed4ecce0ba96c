#include "components/FocusRing.h"

#include "components/Colors.h"
#include "components/Theme.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace korvane {

QColor focusRingColour(const QColor& behind) {
  // A ring needs 3:1; the shade allows for thin antialiased strokes, which keeps it there
  // over the lighter grounds on the window too (cards, pads, the glass of a button).
  return theme::readableOn(accentColor(), behind.isValid() ? behind : QColor(Qt::white), theme::largeTextContrast);
}

void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const QColor& behind, double width) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(1);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(focusRingColour(behind), width));
  const double inset = width / 2;
  const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
  const double rounded = std::max(0.0, std::min(radius - inset, std::min(ring.width(), ring.height()) / 2));
  painter.drawRoundedRect(ring, rounded, rounded);
  painter.restore();
}

bool showsFocusRing(const QWidget* widget) { return widget && widget->hasFocus(); }

QColor groundOf(const QWidget* widget) {
  return widget ? widget->window()->palette().color(QPalette::Window) : QColor(Qt::white);
}

}  // namespace korvane
