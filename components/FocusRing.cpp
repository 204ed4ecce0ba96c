#include "components/FocusRing.h"

#include "components/Colors.h"

#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

double luminance(const QColor& colour) {
  auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double amount) {
  return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * amount),
                          static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * amount),
                          static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor focusRingColour(const QColor& behind) {
  // Well above 3:1 over the window, so that over the lighter grounds on it (cards, pads,
  // the glass of a button) and at antialiased edges the ring still reaches 3:1.
  constexpr double wanted = 4.5;
  const QColor accent = accentColor();
  const QColor ground = behind.isValid() ? behind : QColor(Qt::white);
  const QColor away = luminance(ground) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  for (int step = 0; step <= 10; ++step) {
    const QColor shade = mixed(accent, away, step / 10.0);
    if (contrastRatio(shade, ground) >= wanted) return shade;
  }
  return away;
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
