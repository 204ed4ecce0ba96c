/*
 * Paints rounded cards. CardPainter draws layers on one rounded outline in the order its methods
 * are called, and each method returns the painter so the calls chain. Card uses it to fill its
 * whole rect with the secondary background and then draw an inner separator border. Card repaints
 * on a palette change so both colours follow the theme, and its layout holds the content inside
 * 16-point margins.
 */
#include "components/Card.h"

#include "components/Theme.h"

#include <QEvent>
#include <QPainter>

namespace korvane {

CardPainter& CardPainter::fill(const QColor& colour) {
  painter_.setPen(Qt::NoPen);
  painter_.setBrush(colour);
  painter_.drawRoundedRect(outline_, radius_, radius_);
  return *this;
}

CardPainter& CardPainter::innerBorder(const QColor& colour) {
  painter_.setBrush(Qt::NoBrush);
  painter_.setPen(QPen(colour, 1));
  // The half-pixel inset puts the centre of the 1-pixel pen half a pixel inside, so the whole
  // stroke falls within the outline; the radius shrinks by the same 0.5 so the corners stay
  // concentric. For example, a 100×40 box with radius 12 is stroked at (0.5, 0.5), 99×39, with
  // radius 11.5.
  painter_.drawRoundedRect(outline_.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
  return *this;
}

CardPainter& CardPainter::border(const QColor& colour) {
  painter_.setBrush(Qt::NoBrush);
  painter_.setPen(QPen(colour, 1));
  // Stroked on the outline itself, so half of the line lies outside it.
  painter_.drawRoundedRect(outline_, radius_, radius_);
  return *this;
}

Card::Card(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(16, 16, 16, 16);
  layout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::changeEvent(QEvent* event) {
  // The colours are read from the palette only at paint time, so a palette change needs a repaint.
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

void Card::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The fill comes before the border so the border is drawn on top of it.
  CardPainter(painter, QRectF(rect()), 12)
      .fill(theme::secondaryBackground(palette()))
      .innerBorder(theme::semantic(theme::Semantic::separator, palette()));
}

}  // namespace korvane
