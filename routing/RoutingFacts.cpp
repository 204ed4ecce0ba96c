/*
 * Builds a RoutingFacts snapshot of the model in one pass and keeps it current in
 * RoutingFactsCache, which recomputes whenever the routes, inputs, outputs or bypass change and
 * then emits changed. Statuses and summaries follow the routes' list order, and cells are stored
 * row by row with a stride of the output count. The file also holds helpers for the views: the
 * difference between two sets of flowing routes, the selected route's index and a port's display
 * name.
 */
#include "routing/RoutingFacts.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "model/AppModel.h"
#include "model/RouteSummaries.h"
#include "routing/MatrixCellRules.h"

namespace korvane::routing {

RoutingFacts computeRoutingFacts(const AppModel& model) {
  RoutingFacts facts;
  facts.inputs = model.matrixInputs();
  facts.outputs = model.matrixOutputs();
  const RouteList& routes = model.routes();
  facts.statuses = model.routeStatuses(routes);
  RouteSummaries summaries;
  facts.summaries.reserve(routes.size());
  for (const Route& route : routes) facts.summaries.push_back(QString::fromStdString(summaries.of(route)));

  // The first route between two unique IDs, as routeBetween finds it.
  std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> firstRoute;
  for (std::size_t i = 0; i < routes.size(); ++i)
    firstRoute.emplace(std::make_pair(routes[i].input.uniqueID, routes[i].output.uniqueID), i);

  // Every cell starts with no route and not looping; cell(row, column) reads index row *
  // outputs.size() + column, so row 1, column 2 of three outputs is index 5.
  facts.cells.resize(facts.inputs.size() * facts.outputs.size());
  for (std::size_t row = 0; row < facts.inputs.size(); ++row) {
    const MatrixPort& input = facts.inputs[row];
    for (std::size_t column = 0; column < facts.outputs.size(); ++column) {
      const MatrixPort& output = facts.outputs[column];
      CellFacts& cell = facts.cells[row * facts.outputs.size() + column];
      const auto found = firstRoute.find({input.id(), output.id()});
      if (found == firstRoute.end()) {
        // Only two loopback ports can close a loop, so this is quick for every other cell.
        const auto warning = model.loopWarning(input.info ? &*input.info : nullptr,
                                               output.info ? &*output.info : nullptr, std::nullopt);
        cell.looping = warning.has_value();
        if (cell.looping) cell.loopReason = loopReason(warning);
        continue;
      }
      cell.routeIndex = found->second;
      const Route& route = routes[found->second];
      // A routed cell's loop state comes from its route's status; only its reason is looked up
      // again.
      cell.looping = facts.statuses[found->second] == RouteStatus::loop;
      // The route's ends resolve as the inspector and the flow strip resolve them.
      if (cell.looping)
        cell.loopReason = loopReason(
            model.loopWarning(model.resolveInput(route.input), model.resolveOutput(route.output), route.id));
    }
  }
  return facts;
}

RoutingFactsCache::RoutingFactsCache(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
  for (auto signal : {&AppModel::routesChanged, &AppModel::inputsChanged, &AppModel::outputsChanged,
                      &AppModel::routingBypassedChanged})
    connect(&model_, signal, this, &RoutingFactsCache::recompute);
  // Computed at construction so facts() is valid before any model signal arrives.
  facts_ = computeRoutingFacts(model_);
}

void RoutingFactsCache::recompute() {
  facts_ = computeRoutingFacts(model_);
  emit changed();
}

std::vector<QUuid> flowChanges(const std::set<QUuid>& shown, const std::set<QUuid>& now) {
  std::vector<QUuid> changed;
  // Both sets are ordered by QUuid, as set_symmetric_difference requires; an ID in only one set is
  // a route that started or stopped flowing.
  std::set_symmetric_difference(shown.begin(), shown.end(), now.begin(), now.end(), std::back_inserter(changed));
  return changed;
}

std::optional<std::size_t> selectedRouteIndex(const AppModel& model) {
  const auto& selected = model.selectedRouteID();
  if (!selected) return std::nullopt;
  const RouteList& routes = model.routes();
  for (std::size_t i = 0; i < routes.size(); ++i) {
    // A selected ID no longer among the routes yields no index.
    if (routes[i].id == *selected) return i;
  }
  return std::nullopt;
}

QString displayName(const MatrixPort& port) {
  return QString::fromStdString(port.info ? port.info->name : port.ref.name);
}

}  // namespace korvane::routing
