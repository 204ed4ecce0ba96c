#pragma once
// The routing matrix: inputs down the left, outputs across the top, one cell per
// pair. The cells scroll; the output names above them and the input names beside them
// stay in view, each following the cells along its own axis only. Its widgets are
// rebuilt only when the set of rows or columns changes; otherwise the headers and cells
// take new values in place. Clicks and the cells' context menus go to the model's
// routing operations.

#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace korvane {
class AppModel;
class ActivityLight;
class EmptyState;
class PortLabel;
}  // namespace korvane

namespace korvane::routing {

class MatrixCell;
class MatrixScrollArea;
class OutputHeader;
class RoutingFactsCache;
enum class CellAction;

class RoutingMatrix : public QWidget {
  Q_OBJECT
 public:
  RoutingMatrix(AppModel& model, RoutingFactsCache& facts, QWidget* parent = nullptr);

  bool showsEmptyState() const;
  EmptyState* emptyState() const { return empty_; }
  // The cell at a row and column, or nullptr.
  MatrixCell* cell(std::size_t row, std::size_t column) const;
  std::size_t rowCount() const { return rowIDs_.size(); }
  std::size_t columnCount() const { return columnIDs_.size(); }
  // How often the grid's widgets were built (tests check that refreshes reuse them).
  int buildCount() const { return buildCount_; }
  ActivityLight* inputLight(std::size_t row) const { return inputLights_.at(row); }
  PortLabel* inputLabel(std::size_t row) const { return inputLabels_.at(row); }
  OutputHeader* outputHeader(std::size_t column) const { return outputHeaders_.at(column); }

  // What a cell's click and context menu run.
  void runCellAction(std::size_t row, std::size_t column, CellAction action);

  // The grid is at most this high, scroll bars included; a taller one scrolls inside it.
  void setMaximumViewHeight(int height);
  // The input column and one whole cell, with the scroll bars beside and below them.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();          // routes or ports changed
  void rebuild();          // rows or columns changed
  void refreshCells();     // selection or routes
  void refreshCell(std::size_t index);
  void refreshFlowing();   // the cells of the routes that started or stopped flowing
  void refreshActivity();  // the header lights
  void fitHeight();
  // Each input name as high as its row of cells, and the headers' room beside and above them.
  void alignHeaders();
  void bringCellIntoView(QWidget* focused);
  // The focus from a cell to the next one along a row or column that takes it; none at an edge.
  void stepFocus(std::size_t row, std::size_t column, int rowStep, int columnStep);
  void applyColours();

  AppModel& model_;
  RoutingFactsCache& facts_;
  QStackedLayout* stack_;
  EmptyState* empty_;
  MatrixScrollArea* scroll_;
  QLabel* corner_;
  QWidget* grid_ = nullptr;           // the cells
  QWidget* outputRow_ = nullptr;      // the output names, above the cells
  QWidget* inputColumn_ = nullptr;    // the input names, beside them
  std::vector<QWidget*> rows_;        // the cells' rows
  std::vector<QWidget*> inputHeaders_;
  int maximumViewHeight_ = QWIDGETSIZE_MAX;
  std::vector<std::int32_t> rowIDs_;
  std::vector<std::int32_t> columnIDs_;
  std::vector<MatrixCell*> cells_;
  std::multimap<QUuid, std::size_t> cellOfRoute_;  // the cells that show each route, by index
  std::set<QUuid> shownFlowing_;                   // the flowing routes the cells show
  std::vector<ActivityLight*> inputLights_;
  std::vector<PortLabel*> inputLabels_;
  std::vector<OutputHeader*> outputHeaders_;
  int buildCount_ = 0;
};

// A column's header: its activity light, the output's name on up to two lines and its kind.
class OutputHeader : public QWidget {
  Q_OBJECT
 public:
  explicit OutputHeader(QWidget* parent = nullptr);
  void setPort(const QString& name, const QString& kind, bool online);
  ActivityLight* light() const { return light_; }
  QString name() const { return name_; }
  QString kind() const { return kind_; }
  bool isOnline() const { return online_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  ActivityLight* light_;
  QString name_, kind_;
  bool online_ = true;
};

}  // namespace korvane::routing
