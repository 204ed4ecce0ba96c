#pragma once
// What the routing screen derives from the routes and ports, worked out once per
// change of routes, ports or bypass instead of once per painted cell or row: the
// matrix's rows and columns, the route of each cell with its loop state and reason,
// and every route's status and summary.

#include <QObject>
#include <QUuid>
#include <QString>

#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include "model/Records.h"

namespace korvane {
class AppModel;
}

namespace korvane::routing {

struct CellFacts {
  std::optional<std::size_t> routeIndex;  // into AppModel::routes()
  bool looping = false;
  QString loopReason;  // the help text's reason, only while looping
  friend bool operator==(const CellFacts&, const CellFacts&) = default;
};

struct RoutingFacts {
  std::vector<MatrixPort> inputs;
  std::vector<MatrixPort> outputs;
  std::vector<CellFacts> cells;         // row by row: inputs × outputs
  std::vector<RouteStatus> statuses;    // one per working route, in list order
  std::vector<QString> summaries;       // AppModel::routeSummary of each working route, in list order

  const CellFacts& cell(std::size_t row, std::size_t column) const { return cells[row * outputs.size() + column]; }
};

RoutingFacts computeRoutingFacts(const AppModel& model);

// The facts of one model, kept current: recomputed at once when the routes, the
// ports or bypass change, then changed() tells the screen's views.
class RoutingFactsCache : public QObject {
  Q_OBJECT
 public:
  explicit RoutingFactsCache(AppModel& model, QObject* parent = nullptr);
  const RoutingFacts& facts() const { return facts_; }
  AppModel& model() const { return model_; }
  // The status of the working route at that index.
  RouteStatus status(std::size_t index) const { return facts_.statuses.at(index); }
  void recompute();

 signals:
  void changed();

 private:
  AppModel& model_;
  RoutingFacts facts_;
};

// The routes that started or stopped flowing between two sets of flowing routes, in ID
// order: traffic changes a few each tick, so the views update those alone.
std::vector<QUuid> flowChanges(const std::set<QUuid>& shown, const std::set<QUuid>& now);

// Where the selected route stands in AppModel::routes(), if one is selected.
std::optional<std::size_t> selectedRouteIndex(const AppModel& model);

// Display name of a matrix port: the live endpoint's name, else the stored one.
QString displayName(const MatrixPort& port);

}  // namespace korvane::routing
