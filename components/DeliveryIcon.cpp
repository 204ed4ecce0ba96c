/*
 * Shows a delivery state's symbol in its colour and cross-fades when the state changes. It keeps
 * both the previous and the current delivery. setDelivery updates the accessible name and tooltip
 * and restarts a 200 ms animation from 0 to 1. While that runs, paintEvent draws the old symbol at
 * 1 − progress and the new one at progress; otherwise it draws only the current symbol at full
 * opacity.
 */
#include "components/DeliveryIcon.h"

#include "components/Delivery.h"
#include "components/Icons.h"

#include <QEvent>
#include <QPainter>

namespace korvane {

DeliveryIcon::DeliveryIcon(RouteHit::Delivery delivery, QWidget* parent)
    : QWidget(parent), delivery_(delivery), previous_(delivery) {
  setFixedSize(sizeHint());
  setAccessibleName(deliveryLabel(delivery_));
  setToolTip(deliveryExplanation(delivery_));
  transition_.setStartValue(0.0);
  transition_.setEndValue(1.0);
  transition_.setDuration(200);
  transition_.setEasingCurve(QEasingCurve::OutCubic);
  // The value itself is ignored; paintEvent reads the animation's currentValue.
  connect(&transition_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QString DeliveryIcon::symbolName() const { return deliverySymbol(delivery_); }

void DeliveryIcon::setDelivery(const RouteHit::Delivery& delivery) {
  // Setting the same delivery changes nothing and doesn't restart the fade.
  if (delivery == delivery_) return;
  previous_ = delivery_;
  delivery_ = delivery;
  setAccessibleName(deliveryLabel(delivery_));
  setToolTip(deliveryExplanation(delivery_));
  // Stopping first makes a change that arrives mid-fade start again from 0, with the symbol that
  // was current as the one fading out.
  transition_.stop();
  transition_.start();
}

void DeliveryIcon::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

void DeliveryIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const qreal ratio = devicePixelRatioF();
  const int side = 12;  // the small image scale
  // This centres the 12-pixel symbol in the widget; at the 14×14 size hint the origin is (1, 1).
  const QPoint origin((width() - side) / 2, (height() - side) / 2);
  // Before any change and after the fade ends the animation isn't running, so progress is 1 and
  // only the current symbol is drawn.
  const double progress = transition_.state() == QAbstractAnimation::Running ? transition_.currentValue().toDouble() : 1.0;
  if (progress < 1.0) {
    painter.setOpacity(1.0 - progress);
    // At progress 0.25 the old symbol is drawn at opacity 0.75 beneath the new one at 0.25.
    painter.drawPixmap(origin, symbolPixmap(deliverySymbol(previous_), deliveryColor(previous_, palette()), side, ratio));
  }
  painter.setOpacity(progress);
  painter.drawPixmap(origin, symbolPixmap(deliverySymbol(delivery_), deliveryColor(delivery_, palette()), side, ratio));
}

}  // namespace korvane
