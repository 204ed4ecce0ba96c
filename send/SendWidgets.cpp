/*
 * Builds the Send screen's small controls from Qt widgets and the theme helpers. Stepper keeps a
 * value between a minimum and a maximum. On a click it only emits stepped with the clamped next
 * value, and its owner shows that value by calling setValue. SegmentedPicker draws one rounded
 * ground behind a row of checkable tool buttons, with a tinted highlight under the current one.
 * KeyLegend, NumberLabel and ProminentButton size, colour or paint themselves from the current
 * font and palette.
 */
#include "send/SendWidgets.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

#include "components/ChoiceOption.h"
#include "components/Colors.h"
#include "components/FocusRing.h"
#include "components/Icons.h"
#include "components/Style.h"

namespace korvane::send {

// Takes the family from the system's fixed-pitch font and only the size from the text style. A
// style set in pixels reports a point size of -1, so its pixel size is copied instead.
QFont monospacedFont(theme::TextStyle style) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const QFont styled = theme::font(style);
  if (styled.pointSizeF() > 0) {
    font.setPointSizeF(styled.pointSizeF());
  } else {
    font.setPixelSize(styled.pixelSize());
  }
  return font;
}

namespace {

// Auto-repeat makes a held button keep clicking. Tab focus alone means a mouse click leaves focus
// where it was.
QToolButton* stepButton(const QString& symbol, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(symbolIcon(symbol, theme::semantic(theme::Semantic::primary, parent->palette()), 12));
  button->setAccessibleName(name);
  button->setFocusPolicy(Qt::TabFocus);
  button->setAutoRepeat(true);
  button->setFixedSize(24, 22);
  return button;
}

}  // namespace

Stepper::Stepper(int minimum, int maximum, int labelWidth, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), value_(minimum), label_(new QLabel(this)),
      down_(stepButton(QStringLiteral("minus"), tr("Decrement"), this)),
      up_(stepButton(QStringLiteral("plus"), tr("Increment"), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  label_->setFont(monospacedFont(theme::TextStyle::body));
  label_->setMinimumWidth(labelWidth);
  label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(label_);
  layout->addSpacing(4);
  layout->addWidget(down_);
  layout->addWidget(up_);
  layout->addStretch(1);
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
  connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
  setValue(minimum);
}

// Takes the value as given, without clamping, so the caller keeps it in range. Each button is
// disabled at its bound: with a range of 1 to 16, a value of 16 disables the up button.
void Stepper::setValue(int value) {
  value_ = value;
  label_->setText(QString::number(value));
  down_->setEnabled(value > minimum_);
  up_->setEnabled(value < maximum_);
}

// Emits nothing when the clamp leaves the value unchanged. It changes neither value_ nor the
// label; the display moves only when the owner answers stepped with setValue.
void Stepper::step(int delta) {
  const int next = std::clamp(value_ + delta, minimum_, maximum_);
  if (next != value_) emit stepped(next);
}

NumberLabel::NumberLabel(const QString& widest, int minimum, QWidget* parent)
    : QLabel(parent), widest_(widest), minimum_(minimum) {
  setFont(monospacedFont(theme::TextStyle::body));
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

// The width is the advance of widest_ plus the left and right margins, raised to at least
// minimum_. For example, an advance of 24 with no margins and a minimum of 30 gives 30.
QSize NumberLabel::sizeHint() const {
  const int margins = contentsMargins().left() + contentsMargins().right();
  return {std::max(minimum_, fontMetrics().horizontalAdvance(widest_) + margins), QLabel::sizeHint().height()};
}

SegmentedPicker::SegmentedPicker(const QStringList& segments, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  // A focused segment's ring stands on the picker's ground, clear of its neighbour.
  layout->setSpacing(2);
  for (int i = 0; i < segments.size(); ++i) {
    auto* button = new QToolButton(this);
    exposeAsChoiceOption(button);  // before its title, which tells a running screen reader
    button->setText(segments[i]);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setFont(theme::font(theme::TextStyle::callout));
    button->setMinimumWidth(52);
    // Clicking a checkable button toggles it, so setCurrentIndex checks the clicked one again.
    // activated fires even when that segment was already current.
    connect(button, &QToolButton::clicked, this, [this, i] {
      setCurrentIndex(i);
      emit activated(i);
    });
    layout->addWidget(button);
    segments_.push_back(button);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // With an empty list the index is 0, yet paintEvent's range check then draws no highlight.
  setCurrentIndex(0);
}

// at() throws std::out_of_range for an index outside the segments.
QAbstractButton* SegmentedPicker::segment(int index) const { return segments_.at(static_cast<std::size_t>(index)); }

// An index outside the segments unchecks every button and leaves no highlight drawn.
void SegmentedPicker::setCurrentIndex(int index) {
  current_ = index;
  for (std::size_t i = 0; i < segments_.size(); ++i) segments_[i]->setChecked(static_cast<int>(i) == index);
  update();
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(theme::semantic(theme::Semantic::separator, palette()), 1));
  painter.setBrush(theme::secondaryBackground(palette()));
  // The half-pixel inset keeps the one-pixel outline inside the widget rather than clipped at its
  // edges.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  if (current_ >= 0 && current_ < static_cast<int>(segments_.size())) {
    const QRectF selected = QRectF(segments_[static_cast<std::size_t>(current_)]->geometry());
    painter.setPen(Qt::NoPen);
    // The highlight follows the current segment's geometry in the layout. It is drawn under the
    // auto-raised button and is stronger on a dark palette.
    painter.setBrush(theme::withOpacity(accentColor(), theme::isDark(palette()) ? 0.45 : 0.25));
    painter.drawRoundedRect(selected, 5, 5);
  }
}

KeyLegend::KeyLegend(const QColor& colour, const QString& label, QWidget* parent)
    : QWidget(parent), colour_(colour), swatch_(new QLabel(this)), label_(new QLabel(label, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  swatch_->setFixedSize(8, 8);
  label_->setTextFormat(Qt::PlainText);
  label_->setFont(theme::font(theme::TextStyle::caption));
  layout->addWidget(swatch_);
  layout->addWidget(label_);
  applyColours();
}

void KeyLegend::setColour(const QColor& colour) {
  colour_ = colour;
  applyColours();
}

void KeyLegend::applyColours() {
  swatch_->setPixmap(swatchPixmap(colour_, 2));
  theme::setTextColour(label_, theme::semantic(theme::Semantic::secondary, palette()));
}

void KeyLegend::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Reapplies the swatch and the label's secondary colour when the palette changes, such as a
  // light or dark switch.
  if (event->type() == QEvent::PaletteChange) applyColours();
}

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setFont(theme::font(theme::TextStyle::body, QFont::DemiBold));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

QSize ProminentButton::sizeHint() const {
  // The text's advance plus 40 pixels, at least 34 high: a font 16 high gives max(34, 32) = 34.
  return {fontMetrics().horizontalAdvance(text()) + 40, std::max(34, fontMetrics().height() + 16)};
}

void ProminentButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Style::prominentFill(isEnabled(), isDown()));
  const QRectF box = QRectF(rect());
  // A corner radius of half the height rounds both ends into a pill.
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const QColor fill = Style::prominentFill(isEnabled(), isDown());
  painter.setPen(Style::prominentTitle(isEnabled()));
  painter.drawText(rect(), Qt::AlignCenter, text());
  if (showsFocusRing(this)) paintFocusRing(painter, box, box.height() / 2, fill, groundOf(this));
}

}  // namespace korvane::send
