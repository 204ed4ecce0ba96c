#pragma once
// A list row drawn by a widget of its own (QListWidget::setItemWidget). Every selected
// row of every list follows one rule: it lies on the highlight (the accent colour) and
// draws all its texts, title and second line alike, in theme::selectedText.

class QListWidget;

namespace korvane {

class SelectableRow {
 public:
  virtual ~SelectableRow() = default;
  virtual void setRowSelected(bool selected) = 0;
};

// Tells each row widget of `list` that is a SelectableRow whether its row is selected,
// now and on every later change of the selection. A list that sets new row widgets
// calls showSelection afterwards.
void followSelection(QListWidget& list);
void showSelection(QListWidget& list);

}  // namespace korvane
