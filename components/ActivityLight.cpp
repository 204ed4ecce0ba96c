#include "components/ActivityLight.h"

#include "components/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>

namespace korvane {

ActivityLight::ActivityLight(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
  setFixedSize(sizeHint());
  setAccessibleName(tr("Idle"));
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    level_ = value.toDouble();
    update();
  });
}

void ActivityLight::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  setAccessibleName(active ? tr("Active") : tr("Idle"));
  // Each change restarts the animation chosen by the new state.
  animation_.stop();
  animation_.setStartValue(level_);
  animation_.setEndValue(active ? 1.0 : 0.0);
  if (active) {
    // A spring with response 0.12 s and damping 0.5: a quick overshoot.
    animation_.setDuration(120);
    animation_.setEasingCurve(QEasingCurve::OutBack);
  } else {
    animation_.setDuration(400);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
  }
  animation_.start();
}

void ActivityLight::setColor(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void ActivityLight::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

void ActivityLight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const double lit = std::clamp(level_, 0.0, 1.2);
  const double diameter = 8.0 * (1.0 + 0.3 * lit);
  const double glowRadius = diameter / 2 + 5;
  const double glowOpacity = 0.8 * std::clamp(lit, 0.0, 1.0);
  const QColor ground = theme::textGround(palette());
  const QColor idle = theme::withOpacity(theme::semantic(theme::Semantic::secondary, palette()), 0.3);

  if (lit > 0.01) {
    // The glow: the colour at opacity 0.8 fading out over a radius of 5 points.
    QRadialGradient glow(centre, glowRadius);
    glow.setColorAt(0.0, theme::withOpacity(colour_, glowOpacity));
    glow.setColorAt(1.0, theme::withOpacity(colour_, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, glowRadius, glowRadius);
  }
  QColor fill = idle;
  if (lit > 0) {
    const double t = std::min(lit, 1.0);
    fill = QColor::fromRgbF(static_cast<float>(idle.redF() + (colour_.redF() - idle.redF()) * t),
                            static_cast<float>(idle.greenF() + (colour_.greenF() - idle.greenF()) * t),
                            static_cast<float>(idle.blueF() + (colour_.blueF() - idle.blueF()) * t),
                            static_cast<float>(idle.alphaF() + (colour_.alphaF() - idle.alphaF()) * t));
  }
  // The dot tells the state, lit or idle and every step between: it reads 3:1 against
  // what rings it, the glow where the glow meets it, else the ground.
  const QColor glowAtEdge =
      theme::over(theme::withOpacity(colour_, glowOpacity * (1 - diameter / 2 / glowRadius)), ground);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::readableOn(fill, lit > 0.01 ? glowAtEdge : ground, theme::largeTextContrast));
  painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

}  // namespace korvane
