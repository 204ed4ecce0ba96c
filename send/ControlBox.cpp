/*
 * Wraps a given control under a caption-font title, takes ownership of the control, and paints a
 * rounded card behind both. The title's colour and the card's colours are redone whenever the
 * palette changes.
 */
#include "send/ControlBox.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "components/Card.h"
#include "components/Theme.h"

namespace korvane::send {

ControlBox::ControlBox(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), content_(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(6);
  // Plain text, so a title is never read as rich text.
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(theme::font(theme::TextStyle::caption));
  layout->addWidget(title_);
  // Reparenting makes the box delete the control with itself.
  content_->setParent(this);
  content_->setMinimumHeight(26);
  layout->addWidget(content_);
  // A fixed vertical policy keeps the box at its size hint's height inside a taller layout.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  applyColours();
}

void ControlBox::applyColours() {
  theme::setTextColour(title_, theme::semantic(theme::Semantic::secondary, palette()));
}

void ControlBox::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    applyColours();
    // The card's fill and border are read from the palette when painting, so a repaint applies the
    // new colours.
    update();
  }
}

void ControlBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  CardPainter(painter, QRectF(rect()), 10)
      .fill(theme::secondaryBackground(palette()))
      .innerBorder(theme::semantic(theme::Semantic::separator, palette()));
}

}  // namespace korvane::send
