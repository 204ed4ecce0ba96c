/*
 * Paints two small inspector graphics. Sparkline fills the rectangles that sparklineBars computes
 * for its values as rounded accent bars. ChannelGrid draws the sixteen MIDI channels as cells in
 * two rows of eight, tinting the active ones. Both call update only when their input differs from
 * what they last drew.
 */
#include "monitor/Sparkline.h"

#include <QPainter>

#include "components/Colors.h"
#include "components/Theme.h"
#include "monitor/InspectorRules.h"
#include "monitor/SparklineGeometry.h"

namespace korvane::monitor {

Sparkline::Sparkline(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sparkline"));
  setAccessibleName(sparklineAccessibleName());
  setFixedHeight(40);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Sparkline::setValues(std::vector<int> values) {
  // Equal values skip the repaint, so a refresh that brings the same data draws nothing.
  if (values == values_) return;
  values_ = std::move(values);
  update();
}

void Sparkline::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme::withOpacity(accentColor(), 0.75));
  for (const QRectF& bar : sparklineBars(values_, size())) painter.drawRoundedRect(bar, 2, 2);
}

ChannelGrid::ChannelGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("channelGrid"));
  setAccessibleName(tr("Channel activity"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(24 * 2 + 4);
}

void ChannelGrid::setActiveChannels(const std::set<int>& channels) {
  bool changed = false;
  // Only channels 1 to 16 are read; other numbers in the set are ignored. Channel n is stored at
  // index n-1.
  for (int channel = 1; channel <= 16; ++channel) {
    const bool active = channels.count(channel) > 0;
    changed = changed || active != active_[channel - 1];
    active_[channel - 1] = active;
  }
  if (changed) update();
}

QString ChannelGrid::cellAccessibleName(int channel) const {
  return channelCellAccessibleName(channel, isActive(channel));
}

void ChannelGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = theme::font(theme::TextStyle::caption);
  painter.setFont(font);
  // Eight columns share the width after seven 4-pixel gaps; for example, a width of 300 gives (300
  // - 28) / 8 = 34 pixels per cell.
  const double cellWidth = (width() - 7 * 4.0) / 8;
  const QColor secondary = theme::semantic(theme::Semantic::secondary, palette());
  for (int channel = 1; channel <= 16; ++channel) {
    const int column = (channel - 1) % 8;
    const int row = (channel - 1) / 8;
    // Rows are 28 pixels apart, a 24-pixel cell plus a 4-pixel gap, which matches the fixed height
    // of 24 * 2 + 4 = 52.
    const QRectF cell(column * (cellWidth + 4), row * 28.0, cellWidth, 24);
    const bool active = active_[channel - 1];
    painter.setPen(Qt::NoPen);
    painter.setBrush(active ? theme::withOpacity(accentColor(), 0.3) : theme::withOpacity(secondary, 0.1));
    painter.drawRoundedRect(cell, 5, 5);
    painter.setPen(active ? palette().color(QPalette::WindowText) : secondary);
    painter.drawText(cell, Qt::AlignCenter, QString::number(channel));
  }
}

}  // namespace korvane::monitor
