#pragma once
// The Monitor screen's inspector pane: the selected message in
// full (badge, headline, info grid, routes with their delivery, meter, raw
// bytes), then channel activity, the message rate and its sparkline.

#include <QScrollArea>

#include <cstdint>
#include <optional>

#include "engine/LogEntry.h"

class QLabel;
class QVBoxLayout;

namespace korvane {
class AppModel;
}

namespace korvane::monitor {

class ChannelGrid;
class Sparkline;

class MonitorInspector : public QScrollArea {
  Q_OBJECT

 public:
  explicit MonitorInspector(AppModel& model, QWidget* parent = nullptr);

  // The entry shown in the top section, or none ("Select a message ...").
  const std::optional<LogEntry>& shownEntry() const { return shown_; }
  QWidget* detailsWidget() const { return details_; }
  ChannelGrid* channelGrid() const { return channels_; }
  Sparkline* sparkline() const { return sparkline_; }
  QLabel* rateLabel() const { return rate_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refreshSelection();
  void refreshLive();
  void rebuildDetails();
  QWidget* buildDetails(const LogEntry& entry);

  AppModel& model_;
  QVBoxLayout* top_;
  QWidget* details_ = nullptr;
  std::optional<LogEntry> shown_;
  ChannelGrid* channels_;
  Sparkline* sparkline_;
  QLabel* rate_;
};

}  // namespace korvane::monitor
