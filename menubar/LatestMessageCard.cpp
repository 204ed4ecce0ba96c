/*
 * Draws the card for the newest log entry. CardValueLine paints a large monospaced value and a
 * smaller secondary text on one shared baseline. It shrinks the value's font toward a floor before
 * it cuts any text. LatestMessageCard keeps the entry and the middle-C setting, and turns them
 * into texts through latestCardTexts on each refresh. It then shows either the content widgets or
 * the empty label, never both. setEntry and setMiddleC both go through refresh, which returns
 * early when neither the texts nor the visibility would change.
 */
#include "menubar/LatestMessageCard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "components/Card.h"
#include "components/Colors.h"
#include "components/PortLabel.h"
#include "components/Theme.h"
#include "components/TypeBadge.h"
#include "menubar/ToneLabel.h"

namespace korvane::menubar {

namespace {
// Pixel gap between the value and the beside text. valueScale, sizeHint and paintEvent all count
// it, so the measuring and the drawing agree.
constexpr int besideSpacing = 10;
// The value font never shrinks below half its size; past that point paintEvent elides the text
// instead.
constexpr double smallestValueScale = 0.5;
}  // namespace

CardValueLine::CardValueLine(QWidget* parent) : QWidget(parent) {
  setFont(theme::font(theme::TextStyle::body));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont CardValueLine::valueFont() const {
  return scaledFont(monospacedFont(theme::TextStyle::body), valueFontScale);
}

void CardValueLine::setTexts(const QString& value, const QString& beside) {
  // Equal texts return without a repaint, so refreshing the same entry again costs nothing.
  if (value == value_ && beside == beside_) return;
  value_ = value;
  beside_ = beside;
  update();
}

// Measured with the same Medium weight that paintEvent draws with. Example: width 200 and a 50 px
// beside text give room 200 - 60 = 140. A natural width of 280 gives max(0.5, 0.5) = 0.5, and 200
// gives 0.7. An empty value (natural 0) returns 1.0 before any division, and a negative room falls
// to the 0.5 floor.
double CardValueLine::valueScale() const {
  QFont big = valueFont();
  big.setWeight(QFont::Medium);
  const int besideWidth = beside_.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(beside_) + besideSpacing;
  const int natural = QFontMetrics(big).horizontalAdvance(value_);
  const int room = width() - besideWidth;
  if (natural <= 0 || natural <= room) return 1.0;
  return std::max(smallestValueScale, static_cast<double>(room) / natural);
}

QSize CardValueLine::sizeHint() const {
  QFont big = valueFont();
  big.setWeight(QFont::Medium);
  const QFontMetrics metrics(big);
  // The natural width at full scale; when the layout gives less, valueScale shrinks the font in
  // paintEvent.
  return {metrics.horizontalAdvance(value_) + besideSpacing + fontMetrics().horizontalAdvance(beside_), metrics.height()};
}

// A zero minimum width lets the layout squeeze the line, because shrinking and eliding handle
// narrow widths; the height stays at the full-size value font.
QSize CardValueLine::minimumSizeHint() const { return {0, sizeHint().height()}; }

void CardValueLine::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Colours and metrics are read at paint time, so a palette or font change only needs a repaint.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
}

void CardValueLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The drawing font is scaled, but the baseline below comes from the unscaled font, so neither
  // text moves up or down as the scale changes.
  QFont big = scaledFont(valueFont(), valueScale());
  big.setWeight(QFont::Medium);
  const QFontMetrics bigMetrics(big);
  const QFontMetrics smallMetrics(font());
  // Both texts stand on the baseline of the full-size value line.
  QFont full = valueFont();
  full.setWeight(QFont::Medium);
  const int baseline = QFontMetrics(full).ascent();
  const int besideWidth = beside_.isEmpty() ? 0 : smallMetrics.horizontalAdvance(beside_);
  // The value gets the width left after the beside text and its gap, clamped at zero.
  const int valueRoom = std::max(0, width() - (besideWidth > 0 ? besideWidth + besideSpacing : 0));
  // Elision only bites when the value does not fit even at the 0.5 floor.
  const QString value = bigMetrics.elidedText(value_, Qt::ElideRight, valueRoom);
  painter.setFont(big);
  painter.setPen(theme::semantic(theme::Semantic::primary, palette()));
  painter.drawText(QPoint(0, baseline), value);
  if (besideWidth > 0) {
    // The beside text starts after the value as drawn, possibly elided, plus the gap, and is
    // itself elided to whatever width remains.
    const int x = bigMetrics.horizontalAdvance(value) + besideSpacing;
    painter.setFont(font());
    painter.setPen(theme::semantic(theme::Semantic::secondary, palette()));
    painter.drawText(QPoint(x, baseline), smallMetrics.elidedText(beside_, Qt::ElideRight, std::max(0, width() - x)));
  }
}

// content_ holds the badge, time, value line, source and bytes; empty_ sits beside it in the outer
// layout, and refresh shows one of the two.
LatestMessageCard::LatestMessageCard(QWidget* parent)
    : QWidget(parent),
      content_(new QWidget(this)),
      badge_(new TypeBadge(MessageKind::other, content_)),
      time_(new ToneLabel(QString(), theme::TextStyle::caption, theme::Semantic::secondary, content_)),
      valueLine_(new CardValueLine(content_)),
      source_(new ElidedLabel(content_)),
      bytes_(new ToneLabel(QString(), theme::TextStyle::caption, theme::Semantic::secondary, content_)),
      empty_(new ToneLabel(noMessagesText(), theme::TextStyle::body, theme::Semantic::secondary, this)) {
  setObjectName(QStringLiteral("latestMessageCard"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  outer->setSpacing(0);
  outer->addWidget(content_);
  outer->addWidget(empty_);
  empty_->setAlignment(Qt::AlignCenter);
  // Keeps the card from collapsing while only the one-line empty text shows.
  empty_->setMinimumHeight(64);

  auto* layout = new QVBoxLayout(content_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->addWidget(badge_, 0, Qt::AlignVCenter);
  top->addStretch(1);
  time_->setFont(monospacedFont(theme::TextStyle::caption));
  top->addWidget(time_, 0, Qt::AlignVCenter);
  layout->addLayout(top);
  layout->addWidget(valueLine_);
  auto* bottom = new QHBoxLayout;
  source_->setFont(theme::font(theme::TextStyle::caption));
  bytes_->setFont(monospacedFont(theme::TextStyle::caption));
  bottom->addWidget(source_, 1, Qt::AlignVCenter);
  bottom->addWidget(bytes_, 0, Qt::AlignVCenter);
  layout->addLayout(bottom);
  // The source gets its colour before the first refresh, and that refresh decides which of
  // content_ and empty_ is shown.
  tintSource();
  refresh();
}

// Always refreshes; refresh itself compares the derived texts, so an identical entry changes
// nothing.
void LatestMessageCard::setEntry(const std::optional<LogEntry>& entry) {
  entry_ = entry;
  refresh();
}

// The value text depends on the note naming, so a changed middle-C setting rebuilds the texts.
void LatestMessageCard::setMiddleC(MiddleC middleC) {
  if (middleC_ == middleC) return;
  middleC_ = middleC;
  refresh();
}

void LatestMessageCard::refresh() {
  std::optional<LatestCardTexts> texts;
  if (entry_) texts = latestCardTexts(*entry_, middleC_);
  // Skips only when the texts match and content_'s hidden state already agrees with them, so a
  // visibility that is out of step is still corrected.
  if (texts == texts_ && (content_->isHidden() == !texts.has_value())) return;
  texts_ = std::move(texts);
  content_->setVisible(texts_.has_value());
  empty_->setVisible(!texts_.has_value());
  // With no texts the hidden content widgets keep their old texts; nothing is cleared.
  if (!texts_) return;
  badge_->setKind(texts_->kind);
  time_->setText(texts_->time);
  valueLine_->setTexts(texts_->value, texts_->beside);
  // Compared first so an unchanged source is not handed to the elided label again.
  if (source_->fullText() != texts_->source) source_->setFullText(texts_->source);
  bytes_->setText(texts_->bytes);
}

void LatestMessageCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The source colour is set explicitly from the palette, so it has to be reapplied when the
  // palette changes.
  if (event->type() == QEvent::PaletteChange) {
    tintSource();
    update();
  }
}

void LatestMessageCard::tintSource() {
  theme::setTextColour(source_, theme::semantic(theme::Semantic::secondary, palette()));
}

void LatestMessageCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Three layers with radius 10: the secondary background, then the accent at 0.1 over it, then an
  // inner border of the accent at 0.28.
  CardPainter(painter, QRectF(rect()), 10)
      .fill(theme::secondaryBackground(palette()))
      .fill(theme::withOpacity(accentColor(), 0.1))
      .innerBorder(theme::withOpacity(accentColor(), 0.28));
}

}  // namespace korvane::menubar
