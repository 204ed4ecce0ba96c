#pragma once
// The "Save as New Preset" alert: a name field pre-filled by the preset menu, the
// count of routes it saves, Save and Cancel. Save hands the name as typed to the
// model, which trims it and makes it unique.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {
class AppModel;
}

namespace korvane::routing {

class SavePresetDialog : public QDialog {
  Q_OBJECT
 public:
  SavePresetDialog(AppModel& model, const QString& name, QWidget* parent = nullptr);

  QLineEdit* nameField() const { return name_; }
  QLabel* messageLabel() const { return message_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  void saveAction();

 private:
  AppModel& model_;
  QLineEdit* name_;
  QLabel* message_;
  QPushButton* save_;
  QPushButton* cancel_;
};

}  // namespace korvane::routing
