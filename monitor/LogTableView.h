#pragma once
// The log table: eight fixed columns over LogTableModel, single
// selection bound both ways to AppModel.selectedEntryID.
//
// New rows arrive at the top. While the view is scrolled to the top the newest
// rows stay in view; otherwise the scroll position moves by the inserted rows'
// height, so the rows being read stay still.

#include <QTableView>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane {
class AppModel;
}

namespace korvane::monitor {

class LogTableModel;
class LogCellDelegate;

class LogTableView : public QTableView {
  Q_OBJECT

 public:
  LogTableView(AppModel& model, LogTableModel& rows, QWidget* parent = nullptr);

  LogTableModel& rows() const { return rows_; }
  LogCellDelegate& cellDelegate() const { return *delegate_; }
  // Whether the newest rows are pinned in view (the view is at the top).
  bool isAtTop() const;

  // Every column at its minimum width beside the vertical scroll bar, over a few rows.
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void rememberScroll();
  // The ideal widths for the current body font, fitted to the viewport.
  void applyColumnWidths();
  // The widths the columns want, shared out over the room the viewport has.
  void fitColumns();
  void keepRowsStill(int inserted);
  void selectStoredEntry();
  void storeSelection();

  AppModel& model_;
  LogTableModel& rows_;
  LogCellDelegate* delegate_;
  // Scroll state taken just before rows go in or out.
  bool wasAtTop_ = true;
  int scrollBefore_ = 0;
  // Set while the selection changes because rows changed, not because the user chose.
  bool followingRows_ = false;
  std::vector<int> columnMinimums() const;

  std::vector<int> wantedWidths_;  // the ideal widths, or where the user dragged them
  bool fitting_ = false;           // set while the view itself sizes the columns
};

}  // namespace korvane::monitor
