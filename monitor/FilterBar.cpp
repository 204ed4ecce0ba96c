/*
 * Builds the Monitor screen's row of filter chips, its paging chevrons and its Hide clock box.
 * FilterChip paints a capsule with a label and a locale-formatted count, and it fills with its
 * colour while on. ChipScroller holds the chip row in a scroll area without scroll bars. It masks
 * chips that an edge would cut and emits geometryChanged when its offset, view width or content
 * width change. FilterBar makes one chip per filterChips() entry and connects clicks to the
 * model's monitor filter. It refreshes counts and on states from the model's log and filter
 * signals, and it shows the chevrons, which animate the scroll to chipPageTarget, only while the
 * row overflows.
 */
#include "monitor/FilterBar.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "components/Colors.h"
#include "components/FocusRing.h"
#include "components/Icons.h"
#include "components/Styles.h"
#include "components/Theme.h"
#include "model/AppModel.h"

namespace korvane::monitor {

namespace {

QFont chipFont() { return theme::font(theme::TextStyle::callout, QFont::Medium); }

// The count uses the chip's text style at normal weight, so it reads lighter than the
// medium-weight label.
QFont countFont() {
  QFont font = chipFont();
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace

// ---- FilterChip ----

FilterChip::FilterChip(const QString& label, QColor colour, QWidget* parent)
    : QAbstractButton(parent), colour_(std::move(colour)) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(label);
}

void FilterChip::setCount(qint64 count) {
  if (count_ == count) return;
  // Only a change in the number of characters can change the width. For example, 999 becoming
  // 1,000 grows from three to five characters and asks for new geometry, while 41 becoming 42 only
  // repaints.
  const bool widthMayChange = countText().size() != QLocale().toString(count).size();
  count_ = count;
  if (widthMayChange) updateGeometry();
  update();
}

void FilterChip::setOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  // setChecked does nothing on a button that isn't checkable, so checkability is switched on just
  // long enough to set the state. The chip then stays non-checkable, so clicks never toggle it and
  // on_ follows the model alone.
  setCheckable(true);
  setChecked(on);  // the accessibility "selected" state follows the chip's on state
  setCheckable(false);
  update();
}

void FilterChip::setColour(const QColor& colour) {
  colour_ = colour;
  update();
}

QString FilterChip::countText() const { return QLocale().toString(count_); }

QSize FilterChip::sizeHint() const {
  const QFontMetrics labelMetrics(chipFont());
  const QFontMetrics countMetrics(countFont());
  // The width is 10 of padding, the label, a 6 gap, the count and 10 more. For example, a label 40
  // wide and a count 14 wide give 80. The height is the label's line height plus 8.
  const int width = 10 + labelMetrics.horizontalAdvance(text()) + 6 + countMetrics.horizontalAdvance(countText()) + 10;
  return {width, labelMetrics.height() + 8};
}

void FilterChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1-pixel border on pixel centres, and a radius of half the height
  // makes the ends round.
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = capsule.height() / 2;
  if (on_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(colour_, 0.18));
    painter.drawRoundedRect(capsule, radius, radius);
  }
  const QColor border = on_ ? theme::withOpacity(colour_, 0.6)
                            : theme::withOpacity(theme::semantic(theme::Semantic::secondary, palette()), 0.25);
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(capsule, radius, radius);

  const QFontMetrics labelMetrics(chipFont());
  painter.setFont(chipFont());
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect labelBox(10, 0, labelMetrics.horizontalAdvance(text()), height());
  painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, text());
  painter.setFont(countFont());
  painter.setPen(theme::semantic(theme::Semantic::secondary, palette()));
  // QRect::right() is left + width − 1, so starting at right() + 7 leaves the same 6-pixel gap
  // that sizeHint counts.
  painter.drawText(QRect(labelBox.right() + 7, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, countText());
  if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()), height() / 2.0, groundOf(this));
}

// ---- ChipScroller ----

ChipScroller::ChipScroller(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("chipScroller"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);  // the chips take it
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row keeps its own width instead of following the viewport, which is what lets it run wider
  // than the view and overflow.
  setWidgetResizable(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ChipScroller::report);
  // A range change, as well as a value change, can shift the chip layout or the overflow state, so
  // both report.
  connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ChipScroller::report);
  viewport()->installEventFilter(this);
}

ChipScroll ChipScroller::geometry() const {
  // With no widget set, the content width is 0.
  const double content = widget() ? widget()->width() : 0;
  return {static_cast<double>(horizontalScrollBar()->value()), static_cast<double>(viewport()->width()), content};
}

void ChipScroller::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  report();
}

std::vector<ChipSpan> ChipScroller::chipSpans() const {
  std::vector<ChipSpan> spans;
  if (!widget()) return spans;
  for (const QObject* child : widget()->children()) {
    // Only direct FilterChip children count. They are sorted by x, since child order need not
    // match their place on screen.
    if (const auto* chip = qobject_cast<const FilterChip*>(child)) spans.push_back({static_cast<double>(chip->x()), static_cast<double>(chip->width())});
  }
  std::sort(spans.begin(), spans.end(), [](const ChipSpan& a, const ChipSpan& b) { return a.start < b.start; });
  return spans;
}

// Only whole chips show: one cut by an edge would cut its word.
void ChipScroller::maskCutChips() {
  const ChipScroll scroll = geometry();
  // Without overflow every chip fits, so any mask left from an earlier overflow is cleared.
  if (!scroll.overflowing()) {
    if (!viewport()->mask().isEmpty()) viewport()->clearMask();
    return;
  }
  QRegion shown;
  for (const ChipSpan& span : chipSpans()) {
    if (!span.wholeIn(scroll)) continue;
    // This converts content coordinates to viewport coordinates. For example, a chip at x 300 with
    // the view scrolled to 120 is shown from x 180.
    const int left = static_cast<int>(std::lround(span.start - scroll.offset));
    shown += QRect(left, 0, static_cast<int>(std::lround(span.width)), viewport()->height());
  }
  // An empty mask would show everything: keep one transparent pixel instead.
  if (shown.isEmpty()) shown = QRect(0, 0, 1, 1);
  // Setting the mask only when it differs keeps repeated reports from reapplying an identical
  // mask.
  if (viewport()->mask() != shown) viewport()->setMask(shown);
}

bool ChipScroller::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    // A layout request means the chips' hints changed, such as a wider count. adjustSize makes the
    // fixed-size row take its new width before the geometry is reported.
    if (event->type() == QEvent::LayoutRequest) widget()->adjustSize();
    report();
  }
  return QScrollArea::eventFilter(watched, event);
}

void ChipScroller::report() {
  // The mask is updated on every report, but the signal goes out only when the geometry differs
  // from the last one sent.
  maskCutChips();
  const ChipScroll now = geometry();
  if (now == last_) return;
  last_ = now;
  emit geometryChanged(now);
}

// ---- FilterBar ----

FilterBar::FilterBar(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      row_(new QWidget),
      scroller_(new ChipScroller(this)),
      paging_(new QWidget(this)),
      earlier_(new GlassButton(QStringLiteral("chevron.left"), tr("Show earlier filters"), paging_)),
      more_(new GlassButton(QStringLiteral("chevron.right"), tr("Show more filters"), paging_)),
      hideClock_(new QCheckBox(tr("Hide clock"), this)),
      pageAnimation_(new QPropertyAnimation(scroller_->horizontalScrollBar(), "value", this)) {
  setObjectName(QStringLiteral("filterBar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(20, 10, 20, 10);
  layout->setSpacing(10);

  auto* rowLayout = new QHBoxLayout(row_);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(8);
  // The fixed-size constraint sizes the row to its layout's hint, so the row's width is the chips'
  // total, which drives the overflow test.
  rowLayout->setSizeConstraint(QLayout::SetFixedSize);
  const auto& choices = filterChips();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    auto* chip = new FilterChip(choices[i].label, {}, row_);
    chip->setObjectName(QStringLiteral("chip%1").arg(i));
    // chips_ follows filterChips() order. refreshCounts relies on this: chip 0 takes the whole
    // log's size and chip i + 1 takes the count of allMessageGroups[i].
    chips_[i] = chip;
    rowLayout->addWidget(chip);
    if (const auto group = choices[i].group) {
      // A chip with a group toggles that group, while the chip without one clears the filter to
      // show everything.
      connect(chip, &QAbstractButton::clicked, this, [this, group = *group] { toggleGroup(group); });
    } else {
      connect(chip, &QAbstractButton::clicked, this, &FilterBar::selectAllGroups);
    }
  }
  scroller_->setWidget(row_);
  // The filter on the row sends its resizes and layout requests to ChipScroller::eventFilter,
  // which watches widget().
  row_->installEventFilter(scroller_);
  scroller_->setFixedHeight(chips_[0]->sizeHint().height() + 2);
  layout->addWidget(scroller_, 1);

  auto* pagingLayout = new QHBoxLayout(paging_);
  pagingLayout->setContentsMargins(0, 0, 0, 0);
  pagingLayout->setSpacing(2);
  // As large and clear as the toolbar's buttons: a full-size glyph, dimmed while disabled.
  earlier_->setToolTip(tr("Show earlier filters"));
  more_->setToolTip(tr("Show more filters"));
  for (auto* button : {earlier_, more_}) pagingLayout->addWidget(button);
  connect(earlier_, &QToolButton::clicked, this, [this] { page(-1); });
  connect(more_, &QToolButton::clicked, this, [this] { page(+1); });
  layout->addWidget(paging_);

  hideClock_->setToolTip(hideClockHelpText());
  layout->addWidget(hideClock_);
  connect(hideClock_, &QCheckBox::toggled, this, [this](bool on) { model_.setHideClock(on); });

  // The animation drives the scroll bar's value, so each animated step goes through report and the
  // mask follows the motion.
  pageAnimation_->setDuration(450);
  pageAnimation_->setEasingCurve(QEasingCurve::OutCubic);

  connect(scroller_, &ChipScroller::geometryChanged, this, &FilterBar::updateChipScroll);
  connect(&model_, &AppModel::logChanged, this, &FilterBar::refreshCounts);
  connect(&model_, &AppModel::entriesAppended, this, &FilterBar::refreshCounts);
  connect(&model_, &AppModel::entriesEvicted, this, &FilterBar::refreshCounts);
  connect(&model_, &AppModel::logCleared, this, &FilterBar::refreshCounts);
  connect(&model_, &AppModel::monitorFilterChanged, this, &FilterBar::refreshFilter);
  connect(&model_, &AppModel::hideClockChanged, this, &FilterBar::refreshFilter);

  applyColours();
  refreshCounts();
  refreshFilter();
  // geometryChanged fires only on a change, so the first paging state is applied directly from the
  // current geometry.
  updateChipScroll(scroller_->geometry());
}

void FilterBar::page(int direction) {
  // The target comes from the geometry last reported by the scroller, together with the chips'
  // current spans.
  const double target = chipPageTarget(chipScroll_, direction, scroller_->chipSpans());
  // Stopping first, then starting from the live value, lets a second click during a page continue
  // from where the scroll is now.
  pageAnimation_->stop();
  pageAnimation_->setStartValue(scroller_->horizontalScrollBar()->value());
  pageAnimation_->setEndValue(static_cast<int>(std::lround(target)));
  pageAnimation_->start();
}

void FilterBar::selectAllGroups() {
  // The filter is cleared only when one is set, so a click on the all chip while nothing is
  // filtered changes nothing in the model.
  if (model_.monitorFilter()) model_.setMonitorFilter(std::nullopt);
}

void FilterBar::toggleGroup(MessageGroup group) { model_.setMonitorFilter(toggledFilter(model_.monitorFilter(), group)); }

void FilterBar::refreshCounts() {
  const auto& log = model_.log();
  chips_[0]->setCount(static_cast<qint64>(log.size()));
  for (std::size_t i = 0; i < allMessageGroups.size(); ++i) {
    chips_[i + 1]->setCount(static_cast<qint64>(log.count(allMessageGroups[i])));
  }
}

void FilterBar::refreshFilter() {
  const auto filter = model_.monitorFilter();
  const auto& choices = filterChips();
  // The all chip's group is empty, so it is on exactly when the filter is empty too.
  for (std::size_t i = 0; i < choices.size(); ++i) chips_[i]->setOn(choices[i].group == filter);
  // Blocking the box's signals keeps this sync from firing toggled back into model_.setHideClock.
  const QSignalBlocker blocker(hideClock_);
  hideClock_->setChecked(model_.hideClock());
}

void FilterBar::updateChipScroll(const ChipScroll& scroll) {
  chipScroll_ = scroll;
  // Visibility is compared against the bar rather than the screen, so the chevrons are toggled
  // only when the overflow state actually flips.
  if (paging_->isVisibleTo(this) != scroll.overflowing()) {
    paging_->setVisible(scroll.overflowing());
    // The report comes while the bar's layout is placing the row, and that pass has
    // already left the hidden chevrons out: lay the bar out again once it is over.
    QMetaObject::invokeMethod(
        this, [this] { if (layout()) layout()->invalidate(); }, Qt::QueuedConnection);
  }
  earlier_->setEnabled(scroll.hiddenBefore());
  more_->setEnabled(scroll.hiddenAfter());
  // While overflowing, the row gets 4 pixels at each end. The margins are reset only when they
  // differ, to avoid an extra layout pass on each report.
  const int padding = scroll.overflowing() ? 4 : 0;
  const auto margins = row_->layout()->contentsMargins();
  if (margins.left() != padding) row_->layout()->setContentsMargins(padding, 0, padding, 0);
}

void FilterBar::applyColours() {
  const auto& choices = filterChips();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Group chips take a palette-dependent group colour and the all chip takes the accent colour,
    // which is why changeEvent reapplies them on a palette change.
    chips_[i]->setColour(choices[i].group ? groupColor(*choices[i].group, palette()) : accentColor());
  }
}

void FilterBar::changeEvent(QEvent* event) {
  // The scroller's height is taken again from a chip's hint, two pixels taller, because a font
  // change can alter the line height.
  if (event->type() == QEvent::FontChange) scroller_->setFixedHeight(chips_[0]->sizeHint().height() + 2);
  if (event->type() == QEvent::PaletteChange) applyColours();
  QWidget::changeEvent(event);
}

}  // namespace korvane::monitor
