#pragma once
// The filter bar: a row of capsule chips ("All" and one per message
// group, each with its live count), chevrons that page the row when it
// overflows, and the "Hide clock" checkbox. A chip an edge would cut isn't shown.
// It writes only AppModel.monitorFilter and AppModel.hideClock.

#include <QAbstractButton>
#include <QColor>
#include <QScrollArea>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "engine/MessageModel.h"
#include "monitor/FilterBarRules.h"

class QCheckBox;
class QPropertyAnimation;
class QToolButton;

namespace korvane {
class AppModel;
}

namespace korvane::monitor {

// One capsule chip: label, count, on state and colour.
class FilterChip : public QAbstractButton {
  Q_OBJECT

 public:
  FilterChip(const QString& label, QColor colour, QWidget* parent = nullptr);

  QString label() const { return text(); }
  qint64 count() const { return count_; }
  void setCount(qint64 count);
  bool isOn() const { return on_; }
  void setOn(bool on);
  void setColour(const QColor& colour);
  QString countText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 count_ = 0;
  bool on_ = false;
  QColor colour_;
};

// The horizontally scrolling chip row. It shows only the chips that lie wholly in view.
class ChipScroller : public QScrollArea {
  Q_OBJECT

 public:
  explicit ChipScroller(QWidget* parent = nullptr);
  ChipScroll geometry() const;
  // Where each chip lies in the row, in order.
  std::vector<ChipSpan> chipSpans() const;

 signals:
  void geometryChanged(const korvane::monitor::ChipScroll& scroll);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void report();
  void maskCutChips();
  ChipScroll last_{-1, -1, -1};
};

class FilterBar : public QWidget {
  Q_OBJECT

 public:
  explicit FilterBar(AppModel& model, QWidget* parent = nullptr);

  // Chip 0 is "All", chips 1 to 7 the groups in group order.
  FilterChip* chip(int index) const { return chips_[static_cast<std::size_t>(index)]; }
  QCheckBox* hideClockBox() const { return hideClock_; }
  QToolButton* earlierButton() const { return earlier_; }
  QToolButton* moreButton() const { return more_; }
  QWidget* pagingButtons() const { return paging_; }
  ChipScroller* scroller() const { return scroller_; }
  const ChipScroll& chipScroll() const { return chipScroll_; }

  // FilterBar.page: scrolls the row by 70 % of its visible width in `direction` (-1 or +1).
  void page(int direction);
  void selectAllGroups();
  void toggleGroup(MessageGroup group);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refreshCounts();
  void refreshFilter();
  void updateChipScroll(const ChipScroll& scroll);
  void applyColours();

  AppModel& model_;
  std::array<FilterChip*, 8> chips_{};
  QWidget* row_;
  ChipScroller* scroller_;
  QWidget* paging_;
  QToolButton* earlier_;
  QToolButton* more_;
  QCheckBox* hideClock_;
  QPropertyAnimation* pageAnimation_;
  ChipScroll chipScroll_;
};

}  // namespace korvane::monitor
