#include "app/StatusBar.h"

#include "components/Icons.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "model/Preferences.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace korvane {

namespace {
constexpr int horizontalPadding = 14;
constexpr int itemSpacing = 16;
constexpr int dotSize = 7;
constexpr int dotSpacing = 6;
constexpr int warningGlyph = 11;
}  // namespace

StatusBar::StatusBar(AppModel& model, Preferences& preferences, QWidget* parent)
    : QWidget(parent), model_(model), preferences_(preferences) {
  setFixedHeight(26);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(theme::font(theme::TextStyle::caption));
  for (auto signal : {&AppModel::modeChanged, &AppModel::monitorPausedChanged, &AppModel::inputsChanged,
                      &AppModel::monitorDisabledInputsChanged, &AppModel::logChanged, &AppModel::clockBPMChanged,
                      &AppModel::droppedMessagesChanged, &AppModel::outputsChanged,
                      &AppModel::sendDestinationIDChanged, &AppModel::heldNotesChanged,
                      &AppModel::routingBypassedChanged, &AppModel::routesChanged, &AppModel::presetsChanged,
                      &AppModel::currentPresetIDChanged})
    connect(&model_, signal, this, &StatusBar::scheduleRefresh);
  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    if (key == Preferences::middleCKey) scheduleRefresh();
  });
  refresh();
}

void StatusBar::scheduleRefresh() {
  if (refreshPending_) return;
  refreshPending_ = true;
  QTimer::singleShot(0, this, &StatusBar::refresh);
}

void StatusBar::refresh() {
  refreshPending_ = false;
  StatusItems items = statusItems(model_, preferences_.middleC());
  if (items == items_) return;
  items_ = std::move(items);
  update();
}

void StatusBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

void StatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), theme::barMaterial(palette()));
  const QFontMetrics metrics = painter.fontMetrics();

  auto colourOf = [this](StatusColor colour) {
    switch (colour) {
      case StatusColor::green: return theme::system(theme::SystemColor::green, palette());
      case StatusColor::orange: return theme::system(theme::SystemColor::orange, palette());
      case StatusColor::secondary: break;
    }
    return theme::semantic(theme::Semantic::secondary, palette());
  };
  auto extraWidth = [](const StatusItem& item) {
    if (item.kind == StatusItem::Kind::dot) return dotSize + dotSpacing;
    if (item.kind == StatusItem::Kind::warning) return warningGlyph + 4;
    return 0;
  };
  auto naturalWidth = [&](const StatusItem& item) { return extraWidth(item) + metrics.horizontalAdvance(item.text); };

  // Items before the spacer go left, after it right; text truncates when narrow.
  const auto spacer = std::find_if(items_.begin(), items_.end(),
                                   [](const StatusItem& item) { return item.kind == StatusItem::Kind::spacer; });
  int trailingWidth = 0;
  for (auto it = spacer == items_.end() ? spacer : spacer + 1; it != items_.end(); ++it)
    trailingWidth += naturalWidth(*it) + (it == spacer + 1 ? 0 : itemSpacing);
  const int right = width() - horizontalPadding;
  const int midY = height() / 2;

  auto draw = [&](const StatusItem& item, int x, int available) {
    const QColor colour = colourOf(item.color);
    if (item.kind == StatusItem::Kind::dot) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawEllipse(QRectF(x, midY - dotSize / 2.0, dotSize, dotSize));
    } else if (item.kind == StatusItem::Kind::warning) {
      painter.drawPixmap(QPointF(x, midY - warningGlyph / 2.0),
                         symbolPixmap(QStringLiteral("exclamationmark.triangle"), colour, warningGlyph, devicePixelRatioF()));
    }
    const int textX = x + extraWidth(item);
    // One pixel of slack: elidedText and horizontalAdvance may round differently.
    const int textWidth = std::max(0, available - extraWidth(item)) + 1;
    painter.setPen(colour);
    painter.drawText(QRect(textX, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     metrics.elidedText(item.text, Qt::ElideRight, textWidth));
  };

  int x = horizontalPadding;
  const int leadingLimit = std::max(horizontalPadding, right - trailingWidth - itemSpacing);
  for (auto it = items_.begin(); it != spacer; ++it) {
    if (x >= leadingLimit) break;
    const int available = std::min(naturalWidth(*it), leadingLimit - x);
    draw(*it, x, available);
    x += available + itemSpacing;
  }
  if (spacer == items_.end()) return;
  int trailingX = std::max(x, right - trailingWidth);
  for (auto it = spacer + 1; it != items_.end(); ++it) {
    if (trailingX >= right) break;
    const int available = std::min(naturalWidth(*it), right - trailingX);
    draw(*it, trailingX, available);
    trailingX += available + itemSpacing;
  }
}

}  // namespace korvane
