#pragma once
// The symbol of a route hit's delivery state in its colour; a state change
// cross-fades the old symbol into the new one (the platform's "replace").

#include "engine/LogEntry.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace korvane {

class DeliveryIcon : public QWidget {
  Q_OBJECT
 public:
  explicit DeliveryIcon(RouteHit::Delivery delivery = RouteHit::Delivery::accepted(), QWidget* parent = nullptr);

  const RouteHit::Delivery& delivery() const { return delivery_; }
  void setDelivery(const RouteHit::Delivery& delivery);
  QString symbolName() const;

  QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  RouteHit::Delivery delivery_;
  RouteHit::Delivery previous_;
  QVariantAnimation transition_;
};

}  // namespace korvane
