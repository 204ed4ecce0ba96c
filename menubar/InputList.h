#pragma once
// The inputs with their activity lights and the kind of their latest message, as the
// tray window and the mini monitor show them ("No MIDI inputs" when there are none).

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "components/Theme.h"

class QVBoxLayout;

namespace korvane {
class AppModel;
class ActivityLight;
class ElidedLabel;
}  // namespace korvane

namespace korvane::menubar {

class ToneLabel;

class InputList : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    QString caption;  // a section caption above the rows, or none
    int listSpacing = 6;
    int rowSpacing = 10;
    std::optional<theme::TextStyle> font;  // the rows' text style, else the window's
  };
  InputList(AppModel& model, Look look, QWidget* parent = nullptr);

  struct Row {
    std::int32_t uniqueID;
    ActivityLight* light;
    ElidedLabel* name;
    ToneLabel* kind;
  };
  const std::vector<Row>& rows() const { return rows_; }
  // The "No MIDI inputs" line while it shows, else nullptr.
  QWidget* noInputsLabel() const { return noInputs_; }

  void refreshActivity();
  void refreshKinds();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  AppModel& model_;
  Look look_;
  QVBoxLayout* layout_;
  std::vector<Row> rows_;
  std::vector<QWidget*> rowWidgets_;
  QWidget* noInputs_ = nullptr;
};

}  // namespace korvane::menubar
