#pragma once
// The Monitor screen's sidebar: the inputs with their activity
// lights and monitor switches, and the outputs with their kind symbols.

#include <QScrollArea>

#include <cstdint>
#include <vector>

class QCheckBox;
class QVBoxLayout;

namespace korvane {
class AppModel;
class ActivityLight;
class PortLabel;
}  // namespace korvane

namespace korvane::monitor {

class MonitorSidebar : public QScrollArea {
  Q_OBJECT

 public:
  explicit MonitorSidebar(AppModel& model, QWidget* parent = nullptr);

  struct InputRow {
    std::int32_t uniqueID;
    ActivityLight* light;
    PortLabel* label;
    QCheckBox* monitored;
  };
  const std::vector<InputRow>& inputRows() const { return inputRows_; }
  std::vector<PortLabel*> outputLabels() const { return outputLabels_; }

  void setInputMonitored(std::int32_t uniqueID, bool monitored);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void refreshActivity();
  void refreshSwitches();

  AppModel& model_;
  QVBoxLayout* inputs_;
  QVBoxLayout* outputs_;
  std::vector<InputRow> inputRows_;
  std::vector<PortLabel*> outputLabels_;
  std::vector<QWidget*> rows_;
};

}  // namespace korvane::monitor
