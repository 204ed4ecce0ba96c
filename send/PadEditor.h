#pragma once
// The pad editor, a dialog over the main window: a name field and a notes field per
// pad, "Reset to Defaults" and "Done". Edits go straight into the model's pads.
// A notes field changes its pad only when its whole text is valid (names or numbers,
// up to eight notes kept) and otherwise keeps what was typed.

#include <QDialog>
#include <QLineEdit>
#include <QUuid>

#include <vector>

#include "engine/MessageModel.h"

class QGridLayout;
class QPushButton;

namespace korvane {
class AppModel;
}

namespace korvane::send {

class NotesField : public QLineEdit {
  Q_OBJECT
 public:
  NotesField(AppModel& model, QUuid padID, MiddleC middleC, QWidget* parent = nullptr);
  // Shows the pad's notes as names (which commits them back, normalised).
  void loadNotes();
  void commitNotes();

 private:
  AppModel& model_;
  QUuid padID_;
  MiddleC middleC_;
};

class PadEditor : public QDialog {
  Q_OBJECT
 public:
  explicit PadEditor(AppModel& model, QWidget* parent = nullptr);

  struct Row {
    QUuid padID;
    QLineEdit* name;
    NotesField* notes;
  };
  const std::vector<Row>& rows() const { return rows_; }
  QPushButton* resetButton() const { return reset_; }
  QPushButton* doneButton() const { return done_; }

  void resetToDefaults();

 private:
  void rebuildIfPadsMoved();
  void refreshNames();
  void buildRows();

  AppModel& model_;
  QGridLayout* grid_;
  std::vector<Row> rows_;
  std::vector<QUuid> shownIDs_;
  QPushButton* reset_;
  QPushButton* done_;
};

}  // namespace korvane::send
