/*
 * A label that upper-cases the text it is given and keeps its WindowText at the theme's secondary
 * colour, reapplied on each palette change.
 */
#include "components/SectionCaption.h"

#include "components/Theme.h"

#include <QEvent>

namespace korvane {

SectionCaption::SectionCaption(const QString& text, QWidget* parent) : QLabel(parent) {
  QFont captionFont = theme::font(theme::TextStyle::caption, QFont::DemiBold);
  captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  setFont(captionFont);
  setTextFormat(Qt::PlainText);
  setCaption(text);
  applyColour();
}

void SectionCaption::setCaption(const QString& text) { setText(text.toUpper()); }

void SectionCaption::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyColour();
}

void SectionCaption::applyColour() {
  QPalette own = palette();
  const QColor secondary = theme::semantic(theme::Semantic::secondary, own);
  // Returns when the colour already matches: setPalette sends a PaletteChange of its own, and this
  // check stops it from coming back here in a loop.
  if (own.color(QPalette::WindowText) == secondary) return;
  own.setColor(QPalette::WindowText, secondary);
  setPalette(own);
}

}  // namespace korvane
