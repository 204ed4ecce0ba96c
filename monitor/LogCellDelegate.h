#pragma once
// Paints the log table's cells: plain texts in their fonts and
// styles, the type badge, and the routed-to cell with one delivery icon and
// output name per route hit. Painting is direct (no widget per cell), so a
// 50,000-row table scrolls at full speed.

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include "engine/LogEntry.h"

namespace korvane::monitor {

class LogTableModel;

class LogCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit LogCellDelegate(const LogTableModel& rows, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The row height the table uses for every row.
  int rowHeight() const;
  // The narrowest a column may be: its stated minimum, but never so narrow that it cuts
  // its title or a text of fixed form (a time, a channel, a type badge, a value).
  int minimumWidth(int column, const QFontMetrics& title) const;
  // Drops cached icons (after an appearance change).
  void clearCaches() { icons_.clear(); }
  // Takes the text styles again, after the application font changed.
  void refreshFonts();

 private:
  void paintText(QPainter* painter, const QRect& box, const QString& text, const QFont& font, const QColor& colour) const;
  int badgeWidth(MessageKind kind) const;
  void paintBadge(QPainter* painter, const QRect& box, MessageKind kind, const QPalette& palette, bool selected) const;
  void paintRoutedTo(QPainter* painter, const QRect& box, const LogEntry& entry, const QPalette& palette,
                     double devicePixelRatio) const;
  const QPixmap& deliveryPixmap(const RouteHit::Delivery& delivery, const QPalette& palette, double dpr) const;

  const LogTableModel& rows_;
  QFont bodyFont_;
  QFont monoFont_;
  QFont badgeFont_;
  mutable QHash<quint64, QPixmap> icons_;
};

}  // namespace korvane::monitor
