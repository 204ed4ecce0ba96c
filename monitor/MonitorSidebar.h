#pragma once
// The Monitor screen's sidebar: the inputs with their activity
// lights and monitor switches, and the outputs with their kind symbols.

#include <QScrollArea>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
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
  void applyColours();
  void refreshActivity();
  void refreshSwitches();

  AppModel& model_;
  QVBoxLayout* inputs_;
  QVBoxLayout* outputs_;
  std::vector<InputRow> inputRows_;
  std::vector<PortLabel*> outputLabels_;
  std::vector<QWidget*> rows_;
  QLabel* noInputs_ = nullptr;
  std::vector<std::pair<QLabel*, QString>> outputSymbols_;  // each label and the symbol it shows
};

}  // namespace korvane::monitor
