/*
 * Draws the status bar. The widget rebuilds its item list from the model through statusItems, and
 * it repaints only when that list differs from the last one. Model signals and a change of the
 * middle C preference all go through scheduleRefresh, so a burst of changes in one event-loop turn
 * costs a single refresh. paintEvent asks statusItemWidths how much room each item gets. It lays
 * out the items before the spacer from the left edge and those after it against the right edge,
 * and records where each item went so that event can show the tooltip under the cursor.
 */
#include "app/StatusBar.h"

#include "components/Colors.h"
#include "components/Icons.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "model/Preferences.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace korvane {

namespace {
// Pixels kept clear at each end of the bar; statusItemWidths gets the width less twice this.
constexpr int horizontalPadding = 14;
constexpr int itemSpacing = 16;
// A dot item needs dotSize plus dotSpacing before its text, 13 pixels in all.
constexpr int dotSize = 7;
constexpr int dotSpacing = 6;
// The warning sign is drawn this size, and its item reserves 4 more pixels before its text, 15 in
// all.
constexpr int warningGlyph = 11;
// Less than this left for an item that doesn't fit, and it is left out rather than cut.
constexpr int minimumCutWidth = 48;

// 26 at the default font; taller with a larger desktop font, so no text clips.
int barHeight(const QFontMetrics& metrics) { return std::max(26, metrics.height() + 10); }
}  // namespace

StatusBar::StatusBar(AppModel& model, Preferences& preferences, QWidget* parent)
    : QWidget(parent), model_(model), preferences_(preferences) {
  // Fixed vertically: the height follows only the font, here and again in changeEvent.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(theme::font(theme::TextStyle::caption));
  setFixedHeight(barHeight(fontMetrics()));
  // Each listed signal only schedules a refresh; refresh then drops those whose items come out
  // unchanged.
  for (auto signal : {&AppModel::modeChanged, &AppModel::monitorPausedChanged, &AppModel::inputsChanged,
                      &AppModel::monitorDisabledInputsChanged, &AppModel::logChanged, &AppModel::clockBPMChanged,
                      &AppModel::droppedMessagesChanged, &AppModel::droppedIsMinimumChanged,
                      &AppModel::outputsChanged,
                      &AppModel::sendDestinationIDChanged, &AppModel::heldNotesChanged,
                      &AppModel::routingBypassedChanged, &AppModel::routesChanged, &AppModel::presetsChanged,
                      &AppModel::currentPresetIDChanged})
    connect(&model_, signal, this, &StatusBar::scheduleRefresh);
  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    // Of the preferences only middle C shows in any item, so other keys are ignored.
    if (key == Preferences::middleCKey) scheduleRefresh();
  });
  // Filled at once so the first paint already has items, without waiting for a signal.
  refresh();
}

void StatusBar::scheduleRefresh() {
  // A second signal before the zero-delay timer fires finds the flag set and adds nothing.
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, &StatusBar::refresh);
}

void StatusBar::refresh() {
  refreshPending_ = false;
  StatusItems items = statusItems(model_, preferences_.middleC());
  // The defaulted == compares kind, text, colour, state flag and tooltip, so only a visible change
  // calls update.
  if (items == items_) return;
  items_ = std::move(items);
  update();
}

void StatusBar::changeEvent(QEvent* event) {
  // A new font changes the text height, so the fixed height is recomputed; a new palette needs
  // only a repaint, since colours are resolved while painting.
  if (event->type() == QEvent::FontChange) setFixedHeight(barHeight(fontMetrics()));
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

bool StatusBar::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  // itemRects_ is rebuilt only in paintEvent, so after a refresh it may be shorter than items_ or
  // empty; the loop stops at the shorter. A left-out item's empty rectangle never matches.
  for (std::size_t i = 0; i < items_.size() && i < itemRects_.size(); ++i) {
    if (items_[i].toolTip.isEmpty() || !itemRects_[i].contains(help->pos())) continue;
    // With the item's rectangle given, Qt hides the tip once the cursor leaves it.
    QToolTip::showText(help->globalPos(), items_[i].toolTip, this, itemRects_[i]);
    return true;
  }
  // No item with a tooltip under the cursor: any tip shown is hidden, the event ignored, and true
  // returned.
  QToolTip::hideText();
  event->ignore();
  return true;
}

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), theme::barMaterial(palette()));
  const QFontMetrics metrics = painter.fontMetrics();

  auto extraWidth = [](const StatusItem& item) {
    if (item.kind == StatusItem::Kind::dot) return dotSize + dotSpacing;
    if (item.kind == StatusItem::Kind::warning) return warningGlyph + 4;
    return 0;
  };
  auto naturalWidth = [&](const StatusItem& item) { return extraWidth(item) + metrics.horizontalAdvance(item.text); };

  // Items before the spacer go left, after it right. When the bar is short of room the
  // trailing details give way first and the state last (statusItemWidths).
  std::vector<int> natural;
  natural.reserve(items_.size());
  // The spacer has no width of its own; its place is the free gap between the two groups.
  for (const StatusItem& item : items_)
    natural.push_back(item.kind == StatusItem::Kind::spacer ? 0 : naturalWidth(item));
  // Example: a 600-pixel bar gives right = 586 and 572 pixels for all items and gaps.
  const int right = width() - horizontalPadding;
  const std::vector<int> widths =
      statusItemWidths(items_, natural, right - horizontalPadding, itemSpacing, minimumCutWidth);
  const int midY = height() / 2;

  itemRects_.assign(items_.size(), QRect());
  auto draw = [&](const StatusItem& item, int x, int available) {
    // The index is recovered from the item's address within items_, so draw must be passed a
    // reference into items_, not a copy.
    itemRects_[static_cast<std::size_t>(&item - items_.data())] = QRect(x, 0, available, height());
    const QColor colour = statusColor(item.color, palette());
    // The dot keeps the status colour; the text and the warning sign take its readable shade.
    const QColor ink = textColor(colour, palette());
    if (item.kind == StatusItem::Kind::dot) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawEllipse(QRectF(x, midY - dotSize / 2.0, dotSize, dotSize));
    } else if (item.kind == StatusItem::Kind::warning) {
      painter.drawPixmap(QPointF(x, midY - warningGlyph / 2.0),
                         symbolPixmap(QStringLiteral("exclamationmark.triangle"), ink, warningGlyph, devicePixelRatioF()));
    }
    const int textX = x + extraWidth(item);
    // Clamped at 0 for an item cut narrower than its dot or sign.
    const int textWidth = std::max(0, available - extraWidth(item));
    // A text given its natural width is drawn whole: elidedText and horizontalAdvance may round differently.
    const QString shown =
        available >= naturalWidth(item) ? item.text : metrics.elidedText(item.text, Qt::ElideRight, textWidth);
    painter.setPen(ink);
    painter.drawText(QRect(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     shown);
  };

  const auto spacer = std::find_if(items_.begin(), items_.end(),
                                   [](const StatusItem& item) { return item.kind == StatusItem::Kind::spacer; });
  // Without a spacer this equals items_.size(): everything goes left and both trailing loops do
  // nothing.
  const auto spacerIndex = static_cast<std::size_t>(spacer - items_.begin());
  int x = horizontalPadding;
  for (std::size_t i = 0; i < spacerIndex; ++i) {
    // A width of 0 marks an item left out; it takes neither room nor a gap.
    if (widths[i] <= 0) continue;
    draw(items_[i], x, widths[i]);
    x += widths[i] + itemSpacing;
  }
  int trailingWidth = 0;
  // Gaps are counted only between shown items. Example: widths 60 and 90 give 60 + 16 + 90 = 166,
  // so the group starts at right - 166.
  for (std::size_t i = spacerIndex + 1; i < items_.size(); ++i)
    if (widths[i] > 0) trailingWidth += (trailingWidth > 0 ? itemSpacing : 0) + widths[i];
  int trailingX = right - trailingWidth;
  for (std::size_t i = spacerIndex + 1; i < items_.size(); ++i) {
    if (widths[i] <= 0) continue;
    draw(items_[i], trailingX, widths[i]);
    trailingX += widths[i] + itemSpacing;
  }
}

}  // namespace korvane
