#pragma once
// The Monitor screen's detail pane: the filter bar over the live
// log table, or over a placeholder when no row is to be shown; the toolbar
// group (pause, clear, export, search) the main window puts in its toolbar;
// the CSV export through a save dialog; Ctrl+F into the search field.

#include <QByteArray>
#include <QString>
#include <QWidget>

#include "monitor/MonitorViewRules.h"

class QStackedWidget;

namespace korvane {
class AppModel;
class EmptyState;
class GlassButton;
class GlassGroup;
class LogSearchField;
}  // namespace korvane

namespace korvane::monitor {

class FilterBar;
class LogTableModel;
class LogTableView;

class MonitorView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)

 public:
  explicit MonitorView(AppModel& model, QWidget* parent = nullptr);
  ~MonitorView() override;

  // The window subtitle: "12 messages", "3 of 10,000 messages".
  QString subtitle() const;
  // The toolbar group for the main window's toolbar (owned by this view).
  QWidget* toolbarControls() const;

  FilterBar* filterBar() const { return filterBar_; }
  LogTableView* table() const { return table_; }
  LogTableModel* rows() const { return rows_; }
  LogSearchField* searchField() const { return search_; }
  GlassButton* pauseButton() const { return pause_; }
  GlassButton* clearButton() const { return clear_; }
  GlassButton* exportButton() const { return export_; }
  LogPlaceholder placeholder() const { return placeholder_; }
  // The placeholder widget while one is shown, else nullptr.
  EmptyState* placeholderWidget() const { return placeholderWidget_; }
  // The save dialog while it is open.
  QWidget* exportDialog() const { return exportDialog_; }

  void togglePause();
  void clearAction();
  void exportAction();
  void resumeAction();
  void showAllAction();
  void setSearchFocused(bool focused);
  // Writes the export document to a file; shows an error to the user when that fails.
  bool writeExport(const QString& path);

 signals:
  void subtitleChanged(const QString& subtitle);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void refreshPause();
  void showPlaceholder(LogPlaceholder placeholder);
  QString virtualInName() const;

  AppModel& model_;
  LogTableModel* rows_;
  FilterBar* filterBar_;
  LogTableView* table_;
  QStackedWidget* stack_;
  QWidget* placeholderHost_;
  EmptyState* placeholderWidget_ = nullptr;
  LogPlaceholder placeholder_ = LogPlaceholder::none;
  QString placeholderKey_;
  GlassGroup* toolbar_;
  GlassButton* pause_;
  GlassButton* clear_;
  GlassButton* export_;
  LogSearchField* search_;
  QByteArray exportDocument_;
  QWidget* exportDialog_ = nullptr;
  QString subtitle_;
};

}  // namespace korvane::monitor
