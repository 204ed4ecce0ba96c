/*
 * Draws a 6-high rounded track in the palette's quaternary colour and, over it, a bar in its own
 * colour. The bar's width is the value's share of 127: for example, 64 on a 254-wide track gives
 * 128. setValue keeps the accessible description in step with the value.
 */
#include "components/ValueMeter.h"

#include "components/Theme.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace korvane {

ValueMeter::ValueMeter(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleDescription(accessibleValueText());
}

void ValueMeter::setValue(int value) {
  if (value == value_) return;
  value_ = value;
  setAccessibleDescription(accessibleValueText());
  update();
}

void ValueMeter::setColor(const QColor& colour) {
  colour_ = colour;
  update();
}

double ValueMeter::barWidth(int value, double trackWidth) {
  // Values are clamped to 0..127, so a negative value draws no bar and anything above 127 fills
  // the track.
  return std::clamp(value, 0, 127) * trackWidth / 127.0;
}

QString ValueMeter::accessibleValueText() const { return tr("%1 of 127").arg(static_cast<qlonglong>(value_)); }

void ValueMeter::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

void ValueMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, 0, width(), 6);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::semantic(theme::Semantic::quaternary, palette()));
  painter.drawRoundedRect(track, 3, 3);
  const double bar = barWidth(value_, track.width());
  if (bar > 0) {
    painter.setBrush(colour_);
    // The corner radius is capped at half the bar's width, so a 2-wide bar rounds at 1 instead of
    // 3.
    painter.drawRoundedRect(QRectF(0, 0, bar, 6), std::min(3.0, bar / 2), 3);
  }
}

}  // namespace korvane
