#pragma once
// The "Mini Monitor" window: a small window that stays above other windows and shows
// whether the monitor listens and the message rate, the newest message, the inputs and
// the six newest logged messages other than clock and active sensing. It only reads the
// model; it is dragged by its background.

#include <QPoint>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <vector>

#include "engine/MessageModel.h"
#include "menubar/ToneLabel.h"
#include "menubar/MiniMonitorRules.h"

namespace korvane {
class AppModel;
class ElidedLabel;
}  // namespace korvane

namespace korvane::menubar {

class InputList;
class LatestMessageCard;

// The listening dot: orange while paused, else green.
class StatusDot : public QWidget {
  Q_OBJECT
 public:
  explicit StatusDot(QWidget* parent = nullptr);
  void setPaused(bool paused);
  bool paused() const { return paused_; }
  QSize sizeHint() const override { return {7, 7}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool paused_ = false;
};

// The message rate: a new value replaces the old at once and rolls the last few pixels
// into place (up when it rose, down when it fell), quickly and without overshoot.
class RateLabel : public ToneLabel {
  Q_OBJECT
 public:
  explicit RateLabel(QWidget* parent = nullptr);
  void setRate(int messagesPerSecond);
  int rate() const { return rate_; }
  bool isRolling() const { return roll_.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // How far a new value rolls: a quarter of a line, kept free above and below the text.
  int travel() const;

  int rate_ = 0;
  bool rising_ = true;
  QVariantAnimation roll_;
};

// configureMiniMonitorWindow: above normal windows, on every desktop, no taskbar entry
// of its own. Safe to repeat. Window systems that ignore a hint (Wayland stacking and
// desktops) simply don't apply it.
void configureMiniMonitorWindow(QWidget* window);

class MiniMonitor : public QWidget {
  Q_OBJECT
 public:
  explicit MiniMonitor(AppModel& model, QWidget* parent = nullptr);

  struct RecentRow {
    QWidget* row;
    ToneLabel* kind;
    ElidedLabel* detail;
    ToneLabel* value;
  };

  StatusDot* statusDot() const { return dot_; }
  ToneLabel* statusLabel() const { return status_; }
  RateLabel* rateLabel() const { return rate_; }
  LatestMessageCard* card() const { return card_; }
  InputList* inputs() const { return inputs_; }
  QWidget* nothingYetLabel() const { return nothingYet_; }
  // The rows under "Recent" that show, newest first.
  std::vector<RecentRow> visibleRecentRows() const;
  const std::vector<LogEntry>& recentEntries() const { return recent_.entries(); }

  // Brings the view up to date with the model at once (the model's signals schedule
  // this for the end of the tick, so one tick gives one update).
  void refresh();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void scheduleRefresh();
  void refreshRecentRows();

  AppModel& model_;
  MiddleC middleC_;
  StatusDot* dot_;
  ToneLabel* status_;
  RateLabel* rate_;
  LatestMessageCard* card_;
  InputList* inputs_;
  ToneLabel* nothingYet_;
  std::vector<RecentRow> recentRows_;
  RecentEntries recent_;
  bool refreshPending_ = false;
  bool recentDirty_ = true;
  // Dragging by hand where the window system can't move the window itself.
  std::optional<QPoint> dragOffset_;
};

}  // namespace korvane::menubar
