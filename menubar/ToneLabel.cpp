/*
 * Shared widgets and font helpers. ToneLabel keeps its text colour in its own palette and
 * recomputes it at construction, on a tone or colour change, and on every palette change. The free
 * functions derive fonts from text styles, size a fixed-width widget to its layout, and toggle the
 * prominent-button property that the style reads.
 */
#include "menubar/ToneLabel.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLayout>
#include <QPainter>
#include <QPushButton>

#include "components/Colors.h"
#include "components/LogCellText.h"
#include "components/Style.h"

namespace korvane::menubar {

ToneLabel::ToneLabel(const QString& text, theme::TextStyle style, theme::Semantic tone, QWidget* parent)
    : QLabel(text, parent), tone_(tone) {
  // Plain text, so a value is never interpreted as rich text.
  setTextFormat(Qt::PlainText);
  setFont(theme::font(style));
  applyColour();
}

void ToneLabel::setTone(theme::Semantic tone) {
  tone_ = tone;
  applyColour();
}

void ToneLabel::setValueText(const QString& text) {
  if (text == this->text()) return;
  // The weight is captured once, before cellTextFont first alters the font. Each later call starts
  // from that weight rather than from the previous call's result.
  if (!valueWeight_) valueWeight_ = font().weight();
  QFont weighted = font();
  weighted.setWeight(*valueWeight_);
  setFont(cellTextFont(text, weighted));
  setText(text);
}

void ToneLabel::setColour(const QColor& colour) {
  if (colour_ == colour) return;
  colour_ = colour;
  applyColour();
}

void ToneLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // Setting the palette inside applyColour raises another PaletteChange. The equality check before
  // setPalette ends that loop.
  if (event->type() == QEvent::PaletteChange) applyColour();
}

void ToneLabel::applyColour() {
  QPalette own = palette();
  // A colour of its own is a hue: the text takes its readable shade.
  const QColor wanted = colour_.isValid() ? textColor(colour_, own) : theme::semantic(tone_, own);
  if (own.color(QPalette::WindowText) == wanted) return;
  own.setColor(QPalette::WindowText, wanted);
  setPalette(own);
}

Divider::Divider(QWidget* parent) : QFrame(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme::semantic(theme::Semantic::separator, palette()));
}

QFont monospacedFont(theme::TextStyle style) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const QFont styled = theme::font(style);
  // The size is copied in points when the style has one; otherwise it is copied in pixels.
  if (styled.pointSizeF() > 0) font.setPointSizeF(styled.pointSizeF());
  else font.setPixelSize(styled.pixelSize());
  font.setWeight(styled.weight());
  return font;
}

QFont scaledFont(const QFont& font, double factor) {
  QFont scaled = font;
  if (font.pointSizeF() > 0) scaled.setPointSizeF(font.pointSizeF() * factor);
  else scaled.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * factor + 0.5)));
  return scaled;
}

void fitHeightToContent(QWidget* widget) {
  QLayout* layout = widget->layout();
  if (!layout) return;
  // A height-for-width layout is measured at the widget's current width.
  const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(widget->width())
                                                 : layout->totalSizeHint().height();
  // The height is resized only when it is positive and different, so an unchanged layout doesn't
  // trigger another resize.
  if (height > 0 && height != widget->height()) widget->setFixedHeight(height);
}

void makeProminent(QPushButton* button, bool on) {
  // A null button, or one already in the requested state, is left alone. The update call repaints
  // the button so the style redraws it with the new property.
  if (!button || button->property(Style::prominentProperty).toBool() == on) return;
  button->setProperty(Style::prominentProperty, on);
  button->update();
}

}  // namespace korvane::menubar
