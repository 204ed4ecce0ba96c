/*
 * A placeholder with a symbol, a title, a description and an optional action button. The symbol is
 * rendered in the secondary colour at a size taken from the body font. When animated, the symbol's
 * inked columns become layers, and a looping animation sweeps brightness across them from left to
 * right. The animation runs only while the widget is shown. refresh rebuilds the symbol and
 * description colour on palette and font changes.
 */
#include "components/EmptyState.h"

#include "components/Icons.h"
#include "components/Theme.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace variableColour {

// Columns are scanned left to right. A column counts as ink when any of its pixels has an alpha
// above 24, and consecutive inked columns form one inclusive run. In an image 12 wide with ink in
// columns 2–5 and 9–10, the result is {(2, 5), (9, 10)}.
std::vector<std::pair<int, int>> inkColumns(const QImage& image) {
  std::vector<std::pair<int, int>> runs;
  int start = -1;
  for (int x = 0; x < image.width(); ++x) {
    bool ink = false;
    // The inner loop stops at the first inked pixel of the column.
    for (int y = 0; y < image.height() && !ink; ++y) ink = qAlpha(image.pixel(x, y)) > 24;
    if (ink && start < 0) start = x;
    if (!ink && start >= 0) {
      runs.emplace_back(start, x - 1);
      start = -1;
    }
  }
  // A run that reaches the right edge never meets an empty column, so it is closed here.
  if (start >= 0) runs.emplace_back(start, image.width() - 1);
  return runs;
}

// Phase 0–1 moves a position from −fade to layers − 1 + fade. A layer's opacity falls linearly
// with its distance from that position and reaches dimOpacity at a distance of fade or more. With
// 3 layers and phase 0.5, the position is 0.5 × 5 − 1.5 = 1: layer 1 is at 1.0, and layers 0 and 2
// are a third of the way from dimOpacity to 1.
double layerOpacity(double phase, int layer, int layers) {
  // With no layers the symbol stays fully opaque.
  if (layers <= 0) return 1.0;
  // The sweep starts and ends one fade width beyond the outer layers, so every layer is
  // dim where the cycle repeats.
  constexpr double fade = 1.5;
  const double position = phase * (layers - 1 + 2 * fade) - fade;
  const double distance = std::abs(position - layer);
  return dimOpacity + (1.0 - dimOpacity) * std::max(0.0, 1.0 - distance / fade);
}

}  // namespace variableColour

EmptyState::EmptyState(const QString& title, const QString& symbol, const QString& description, QWidget* parent)
    : QWidget(parent), symbol_(symbol), image_(new QLabel(this)), title_(new QLabel(title, this)),
      description_(new QLabel(description, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(8);
  // The equal stretches above and below keep the content centred vertically.
  layout->addStretch(1);
  layout->addWidget(image_, 0, Qt::AlignHCenter);
  layout->addSpacing(4);
  layout->addWidget(title_);
  layout->addWidget(description_);
  title_->setAlignment(Qt::AlignHCenter);
  // In a narrow pane with a large font the title takes a second line rather than being cut.
  title_->setWordWrap(true);
  layout->addStretch(1);
  title_->setFont(theme::font(theme::TextStyle::title2, QFont::Bold));
  title_->setTextFormat(Qt::PlainText);
  description_->setFont(theme::font(theme::TextStyle::body));
  description_->setTextFormat(Qt::PlainText);
  description_->setAlignment(Qt::AlignHCenter);
  description_->setWordWrap(true);
  refresh();
}

QPushButton* EmptyState::setAction(const QString& title) {
  if (!action_) {
    action_ = new QPushButton(this);
    // count() − 1 is the trailing stretch, so the button goes after the description and above that
    // stretch. Later calls only change the text and return the same button.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(layout->count() - 1, action_, 0, Qt::AlignHCenter);
  }
  action_->setText(title);
  return action_;
}

void EmptyState::setSymbolAnimated(bool animated) {
  // Asking for the state it is already in does nothing.
  if (animated == (animation_ != nullptr)) return;
  if (!animated) {
    // Deleting the animation stops it; refresh then shows the plain, unlayered symbol.
    delete animation_;
    animation_ = nullptr;
    refresh();
    return;
  }
  animation_ = new QVariantAnimation(this);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setDuration(variableColour::cycleMilliseconds);
  // A loop count of −1 repeats the cycle without end.
  animation_->setLoopCount(-1);
  connect(animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { drawSymbol(value.toDouble()); });
  refresh();
  // A hidden widget doesn't start the animation here; showEvent starts it.
  if (isVisible()) animation_->start();
}

bool EmptyState::isSymbolAnimating() const {
  return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void EmptyState::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (animation_) animation_->start();
}

void EmptyState::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // No timer runs for a placeholder nobody sees.
  if (animation_) animation_->stop();
}

void EmptyState::drawSymbol(double phase) {
  // With no symbol image there is nothing to layer.
  if (symbolPixmap_.isNull()) return;
  QPixmap frame(symbolPixmap_.size());
  frame.setDevicePixelRatio(symbolPixmap_.devicePixelRatio());
  frame.fill(Qt::transparent);
  {
    QPainter painter(&frame);
    const double ratio = symbolPixmap_.devicePixelRatio();
    const int layers = static_cast<int>(layers_.size());
    for (int i = 0; i < layers; ++i) {
      const auto [first, last] = layers_[static_cast<std::size_t>(i)];
      // The source is in device pixels and the target in logical pixels. At ratio 2, columns 10–19
      // are drawn from x 10, width 10, into x 5, width 5.
      const QRectF source(first, 0, last - first + 1, symbolPixmap_.height());
      const QRectF target(first / ratio, 0, (last - first + 1) / ratio, symbolPixmap_.height() / ratio);
      painter.setOpacity(variableColour::layerOpacity(phase, i, layers));
      painter.drawPixmap(target, symbolPixmap_, source);
    }
  }
  image_->setPixmap(frame);
}

void EmptyState::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The base class handles the event first; then the symbol and colours are rebuilt.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) refresh();
}

void EmptyState::refresh() {
  const QColor secondary = theme::semantic(theme::Semantic::secondary, palette());
  // 40 at the default body size, larger with a larger desktop font.
  const int side = qRound(40 * std::max(1.0, QFontInfo(theme::font(theme::TextStyle::body)).pixelSize() / 13.0));
  symbolPixmap_ = symbolPixmap(symbol_, secondary, side, devicePixelRatioF());
  if (animation_) {
    // The layers are recomputed because a new colour or size changes the pixmap's columns.
    layers_ = variableColour::inkColumns(symbolPixmap_.toImage());
    drawSymbol(animation_->currentValue().toDouble());
  } else {
    image_->setPixmap(symbolPixmap_);
  }
  QPalette own = description_->palette();
  // The description's palette is set only when its text colour differs from secondary.
  if (own.color(QPalette::WindowText) != secondary) {
    own.setColor(QPalette::WindowText, secondary);
    description_->setPalette(own);
  }
}

}  // namespace korvane
