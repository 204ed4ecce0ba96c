#pragma once
// The one-line bar at the bottom of the detail column: the current
// mode's items, refreshed (coalesced once per event-loop turn) when anything it
// reads changes.

#include "app/StatusItems.h"

#include <QWidget>

namespace korvane {

class AppModel;
class Preferences;

class StatusBar : public QWidget {
  Q_OBJECT
 public:
  StatusBar(AppModel& model, Preferences& preferences, QWidget* parent = nullptr);

  const StatusItems& items() const { return items_; }
  // Recomputes the items now (the bar does it by itself on the next turn).
  void refresh();

  QSize sizeHint() const override { return {600, height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;  // an item's tooltip

 private:
  void scheduleRefresh();
  AppModel& model_;
  Preferences& preferences_;
  StatusItems items_;
  std::vector<QRect> itemRects_;  // where each item was last drawn (empty: not drawn)
  bool refreshPending_ = false;
};

}  // namespace korvane
