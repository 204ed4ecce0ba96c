#pragma once
// The flow strip under the matrix: the selected route's status, then its four
// stages Input → Filter → Transform → Output in words, or a hint while no route is
// selected. Painted; it reads the model and changes nothing.

#include <QWidget>

#include <optional>
#include <vector>

#include "routing/FlowStripRules.h"

class QLabel;

namespace korvane {
class AppModel;
class SectionCaption;
}  // namespace korvane

namespace korvane::routing {

class RoutingFactsCache;

class FlowStages : public QWidget {
  Q_OBJECT
 public:
  explicit FlowStages(QWidget* parent = nullptr);
  // No stages: the hint panel.
  void setStages(std::vector<Stage> stages);
  const std::vector<Stage>& stages() const { return stages_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::vector<Stage> stages_;
};

class FlowStrip : public QWidget {
  Q_OBJECT
 public:
  FlowStrip(AppModel& model, RoutingFactsCache& facts, QWidget* parent = nullptr);

  // The status text while a route is selected, else empty.
  QString statusText() const;
  FlowStages* stages() const { return stages_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  AppModel& model_;
  RoutingFactsCache& facts_;
  QLabel* status_;
  FlowStages* stages_;
  std::optional<StatusLabel> statusLabel_;
};

}  // namespace korvane::routing
