#pragma once
// The preset manager, a window-modal dialog: the presets with their names editable
// in place, drag to reorder, Duplicate, Delete, Import… and Export… of the preset
// file, a message line with the last result, and Done. Fresh state each time it opens.

#include <QDialog>
#include <QListWidget>
#include <QUuid>

#include <optional>
#include <vector>

#include "components/SelectableRow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QFileDialog;

namespace korvane {
class AppModel;
}

namespace korvane::routing {

// The list of presets: a drop runs the model's move instead of moving items itself.
class PresetListView : public QListWidget {
  Q_OBJECT
 public:
  explicit PresetListView(QWidget* parent = nullptr);

 signals:
  void moveRequested(int from, int destination);

 protected:
  void dropEvent(QDropEvent* event) override;
};

// One row: the name field, the route count and the current preset's check mark.
class PresetRow : public QWidget, public SelectableRow {
  Q_OBJECT
 public:
  PresetRow(const QString& name, QWidget* parent = nullptr);
  QLineEdit* nameField() const { return name_; }
  QLabel* countLabel() const { return count_; }
  QLabel* checkMark() const { return check_; }
  void setValues(const QString& count, bool current);
  void setRowSelected(bool selected) override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyColours();
  QLineEdit* name_;
  QLabel* count_;
  QLabel* check_;
  bool current_ = false;
  bool selected_ = false;
};

class PresetManager : public QDialog {
  Q_OBJECT
 public:
  explicit PresetManager(AppModel& model, QWidget* parent = nullptr);

  PresetListView* list() const { return list_; }
  std::vector<PresetRow*> rows() const { return rows_; }
  std::optional<QUuid> selection() const { return selection_; }
  void setSelection(std::optional<QUuid> id);
  QString message() const { return message_; }
  QLabel* messageLabel() const { return messageLabel_; }
  QPushButton* duplicateButton() const { return duplicate_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* doneButton() const { return done_; }
  // The open or save dialog while one is shown.
  QFileDialog* fileDialog() const { return fileDialog_; }

  void duplicateAction();
  void deleteAction();
  void importAction();
  void exportAction();
  void moveAction(int from, int destination);
  // What the file dialogs run with the chosen file.
  void importFrom(const QString& path);
  void exportTo(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColours();
  void refresh();
  void rebuild();
  void refreshButtons();
  void setMessage(const QString& text);
  static QString startFolder();

  AppModel& model_;
  PresetListView* list_;
  QLabel* description_;
  QLabel* messageLabel_;
  QPushButton* duplicate_;
  QPushButton* delete_;
  QPushButton* import_;
  QPushButton* export_;
  QPushButton* done_;
  std::vector<QUuid> ids_;
  std::vector<PresetRow*> rows_;
  std::optional<QUuid> selection_;
  QString message_;
  QByteArray exportDocument_;
  QFileDialog* fileDialog_ = nullptr;
};

}  // namespace korvane::routing
