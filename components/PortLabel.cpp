/*
 * ElidedLabel keeps the full text and shows it cut to its current width, recomputed on each
 * resize. PortLabel stacks one such name line over a wrapping detail line and colours both from
 * its dimmed and selected flags. The colours are reapplied whenever either flag or the palette
 * changes, and selected takes precedence over dimmed.
 */
#include "components/PortLabel.h"

#include "components/Theme.h"

#include <QEvent>
#include <QVBoxLayout>

namespace korvane {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // The ignored horizontal policy lets the layout shrink the label below its text's width, so a
  // long name is elided rather than widening the row.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setToolTip(QString());
  elide();
}

// A zero minimum width keeps a long name from setting the row's minimum.
QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::elide() {
  // Eliding always starts from full_, so widening the label brings back text cut off earlier;
  // std::max keeps a negative width out.
  setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width())));
}

PortLabel::PortLabel(const QString& name, const QString& detail, bool dimmed, QWidget* parent)
    : QWidget(parent), name_(new ElidedLabel(this)), detail_(new QLabel(this)), dimmed_(dimmed) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(name_);
  layout->addWidget(detail_);
  detail_->setFont(theme::font(theme::TextStyle::caption));
  detail_->setTextFormat(Qt::PlainText);
  detail_->setWordWrap(true);
  name_->setFullText(name);
  detail_->setText(detail);
  applyColours();
}

void PortLabel::setName(const QString& name) { name_->setFullText(name); }
void PortLabel::setDetail(const QString& detail) { detail_->setText(detail); }

void PortLabel::setDimmed(bool dimmed) {
  // An unchanged value returns early, skipping a needless recolour.
  if (dimmed == dimmed_) return;
  dimmed_ = dimmed;
  applyColours();
}

void PortLabel::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  applyColours();
}

void PortLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) applyColours();
  QWidget::changeEvent(event);
}

void PortLabel::applyColours() {
  const QPalette base = palette();
  // Selected wins over dimmed: both lines take the selected text colour.
  if (selected_) {
    theme::setTextColour(name_, theme::selectedText(base));
    theme::setTextColour(detail_, theme::selectedText(base));
    return;
  }
  const QColor secondary = theme::semantic(theme::Semantic::secondary, base);
  theme::setTextColour(name_, dimmed_ ? secondary : theme::semantic(theme::Semantic::primary, base));
  theme::setTextColour(detail_, secondary);
}

}  // namespace korvane
