#pragma once
// The settings form: appearance and the tray icon, the naming of middle C, the
// monitor log's size and the names of Korvane's two virtual ports. The stored settings
// take effect at once everywhere (whoever watches the preferences follows); the log
// size and the port names go through the model. A dialog window: Escape closes it.

#include <QWidget>

#include "engine/MessageModel.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace korvane {
class AppModel;
class Preferences;
}  // namespace korvane

namespace korvane::menubar {

class SettingsForm : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsForm(AppModel& model, QWidget* parent = nullptr);

  QComboBox* appearancePicker() const { return appearance_; }
  QCheckBox* showInTraySwitch() const { return showInTray_; }
  QAbstractButton* middleCButton(MiddleC middleC) const;
  QComboBox* capacityPicker() const { return capacity_; }
  QLineEdit* inputNameField() const { return destinationName_; }
  QLineEdit* outputNameField() const { return sourceName_; }
  QPushButton* renameButton() const { return rename_; }

  // The Rename button's action.
  void rename();

  // The content's size; the form scrolls when the screen is shorter.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The height it shows at: the content's, or the screen's room when that is less.
  int heightOnScreen() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void loadDrafts();
  void refreshFromPreferences(const QString& key);
  void refreshCapacity();
  void refreshRenameEnabled();

  AppModel& model_;
  Preferences& preferences_;
  QComboBox* appearance_;
  QCheckBox* showInTray_;
  QButtonGroup* middleC_;
  QComboBox* capacity_;
  QLineEdit* destinationName_;
  QLineEdit* sourceName_;
  QPushButton* rename_;
  QScrollArea* scroll_;
};

}  // namespace korvane::menubar
