#include "components/Card.h"

#include "components/Theme.h"

#include <QEvent>
#include <QPainter>

namespace korvane {

Card::Card(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(16, 16, 16, 16);
  layout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

void Card::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::secondaryBackground(palette()));
  painter.drawRoundedRect(box, 12, 12);
  // An inner border: the 1-point stroke lies inside the shape.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(theme::semantic(theme::Semantic::separator, palette()), 1));
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

}  // namespace korvane
