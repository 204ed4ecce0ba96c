// Routing edits, route compilation and loop detection.
#include <algorithm>
#include <deque>
#include <unordered_set>

#include <QStringList>

#include "engine/TextForms.h"
#include "model/AppModel.h"

namespace korvane {

namespace {

bool isBus(const EndpointInfo* endpoint) {
  // A null endpoint is not a bus; an iac endpoint counts as one only with a nonzero entity.
  return endpoint != nullptr && endpoint->kind == PortKind::iac && endpoint->entity != 0;
}

std::optional<std::uint8_t> compiledChannel(const std::optional<int>& channel) {
  if (!channel) return std::nullopt;
  // Converts a 1-based channel to 0-based after clamping: 16 becomes 15, 0 becomes 0, 20 becomes
  // 15. An absent channel stays absent.
  return static_cast<std::uint8_t>(std::clamp(*channel, 1, 16) - 1);
}

}  // namespace

// ---- Matrix rows and columns ----

std::vector<MatrixPort> AppModel::matrixPorts(const EndpointList& endpoints, const std::vector<PortRef>& refs) {
  // Live endpoints come first in their own order. Route ports not among them are then added once
  // each with no info, so routes to absent ports still get a row or column.
  std::vector<MatrixPort> ports;
  ports.reserve(endpoints.size() + refs.size());
  std::unordered_set<std::int32_t> seen;
  for (const auto& endpoint : endpoints) {
    ports.push_back(MatrixPort{PortRef{endpoint.uniqueID, endpoint.name}, endpoint});
    seen.insert(endpoint.uniqueID);
  }
  for (const auto& ref : refs)
    if (seen.insert(ref.uniqueID).second) ports.push_back(MatrixPort{ref, std::nullopt});
  return ports;
}

std::vector<MatrixPort> AppModel::matrixInputs() const {
  std::vector<PortRef> refs;
  refs.reserve(routes_.size());
  for (const auto& route : routes_) refs.push_back(route.input);
  return matrixPorts(inputs_, refs);
}

std::vector<MatrixPort> AppModel::matrixOutputs() const {
  std::vector<PortRef> refs;
  refs.reserve(routes_.size());
  for (const auto& route : routes_) refs.push_back(route.output);
  return matrixPorts(outputs_, refs);
}

// Ports are matched by uniqueID only, and the first matching route is returned.
std::optional<Route> AppModel::routeBetween(const MatrixPort& input, const MatrixPort& output) const {
  for (const auto& route : routes_)
    if (route.input.uniqueID == input.ref.uniqueID && route.output.uniqueID == output.ref.uniqueID) return route;
  return std::nullopt;
}

// ---- Loop detection ----

BusGraph AppModel::busGraph(const OptionalUuid& excluding) const {
  // Built in route order. A route whose edge would close a cycle with the edges already added is
  // marked looping and kept out of feeds, so of A→B then B→A only the second is looping.
  BusGraph graph;
  for (const auto& route : routes_) {
    if (!route.isEnabled) continue;
    if (excluding && route.id == *excluding) continue;
    const EndpointInfo* input = resolveInput(route.input);
    if (!isBus(input)) continue;
    const EndpointInfo* output = resolveOutput(route.output);
    if (!isBus(output)) continue;
    // The edge input→output closes a cycle exactly when output already reaches input.
    if (findLoopPath(output->entity, input->entity, graph)) {
      graph.looping.insert(route.id);
    } else {
      graph.feeds[input->entity].insert(output->entity);
    }
  }
  return graph;
}

std::optional<std::vector<midi::ObjectRef>> AppModel::findLoopPath(midi::ObjectRef from, midi::ObjectRef to,
                                                                    const BusGraph& graph) {
  // Breadth-first search over feeds, returning the shortest chain from `from` to `to` inclusive.
  // For A→B→C, from A to C yields [A, B, C], and from == to yields [from].
  if (from == to) return std::vector<midi::ObjectRef>{from};
  std::deque<midi::ObjectRef> queue{from};
  std::unordered_set<midi::ObjectRef> visited{from};
  std::unordered_map<midi::ObjectRef, midi::ObjectRef> predecessor;
  while (!queue.empty()) {
    const midi::ObjectRef bus = queue.front();
    queue.pop_front();
    const auto fed = graph.feeds.find(bus);
    if (fed == graph.feeds.end()) continue;
    for (const midi::ObjectRef next : fed->second) {
      // from is marked visited up front, so edges back into it or into any seen bus are skipped
      // and cycles cannot stall the search.
      if (!visited.insert(next).second) continue;
      predecessor[next] = bus;
      if (next == to) {
        std::vector<midi::ObjectRef> path{to};
        // Predecessors are walked back from `to` and the list is reversed into from-first order.
        for (midi::ObjectRef at = to; at != from;) {
          at = predecessor.at(at);
          path.push_back(at);
        }
        std::reverse(path.begin(), path.end());
        return path;
      }
      queue.push_back(next);
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> AppModel::loopPath(const EndpointInfo* input, const EndpointInfo* output,
                                                           const OptionalUuid& excluding) const {
  if (!isBus(input) || !isBus(output)) return std::nullopt;
  // A route from a bus to itself loops at once; its path is that single name.
  if (input->entity == output->entity) return std::vector<std::string>{input->name};
  // The path runs from output to input. Names start with the input bus, which therefore appears at
  // both ends: for input X fed back by output Y, the names are X, Y, X.
  const auto path = findLoopPath(output->entity, input->entity, busGraph(excluding));
  if (!path) return std::nullopt;
  const auto busName = [this](midi::ObjectRef bus) -> std::string {
    // Names come from inputs_ only; a bus not found there gets the translated "loopback port".
    for (const auto& endpoint : inputs_)
      if (endpoint.kind == PortKind::iac && endpoint.entity == bus) return endpoint.name;
    return tr("loopback port").toStdString();
  };
  std::vector<std::string> names{busName(input->entity)};
  for (const auto bus : *path) names.push_back(busName(bus));
  return names;
}

std::optional<std::string> AppModel::loopWarning(const EndpointInfo* input, const EndpointInfo* output,
                                                 const OptionalUuid& excluding) const {
  const auto path = loopPath(input, output, excluding);
  if (!path) return std::nullopt;
  // A one-name path means a self-route and gets its own message; longer paths are joined with
  // arrows.
  if (path->size() == 1)
    return tr("Routing %1 to itself would echo forever").arg(QString::fromStdString(path->front())).toStdString();
  QStringList names;
  for (const std::string& name : *path) names << QString::fromStdString(name);
  return tr("Would loop forever: %1").arg(names.join(QStringLiteral(" \u2192 "))).toStdString();
}

// ---- Route status ----

RouteStatus AppModel::routeStatus(const Route& route) const { return routeStatuses({route}).front(); }

std::vector<RouteStatus> AppModel::routeStatuses(const std::vector<Route>& routes) const {
  // One graph serves every route: a disabled route never takes part in the
  // graph, so the graph excluding it equals the graph excluding none.
  std::optional<BusGraph> graph;
  // The graph is built lazily, at most once, and only when some route needs it.
  const auto sharedGraph = [&]() -> const BusGraph& {
    if (!graph) graph = busGraph(std::nullopt);
    return *graph;
  };
  std::vector<RouteStatus> statuses;
  statuses.reserve(routes.size());
  for (const auto& route : routes) {
    const EndpointInfo* input = resolveInput(route.input);
    const EndpointInfo* output = resolveOutput(route.output);
    // Unresolved ends give waiting whether or not the route is enabled.
    if (input == nullptr || output == nullptr) {
      statuses.push_back(RouteStatus::waiting);
    } else if (route.isEnabled) {
      if (sharedGraph().looping.count(route.id) > 0) statuses.push_back(RouteStatus::loop);
      else statuses.push_back(routingBypassed_ ? RouteStatus::bypassed : RouteStatus::active);
    } else {
      // For a disabled route, loop means enabling it would close a cycle.
      bool loops = false;
      if (isBus(input) && isBus(output)) {
        // An enabled route sharing this ID would be left out too: then build that graph.
        const bool sharedID = std::any_of(routes_.begin(), routes_.end(), [&](const Route& other) {
          return other.isEnabled && other.id == route.id;
        });
        loops = input->entity == output->entity ||
                findLoopPath(output->entity, input->entity, sharedID ? busGraph(route.id) : sharedGraph()).has_value();
      }
      statuses.push_back(loops ? RouteStatus::loop : RouteStatus::disabled);
    }
  }
  return statuses;
}

// ---- Edits ----

void AppModel::addRoute(const MatrixPort& input, const MatrixPort& output) {
  // An existing route between the ports is selected instead, even when disabled.
  if (const auto existing = routeBetween(input, output)) {
    setSelectedRouteID(existing->id);
    return;
  }
  // Ports without live info get no new route, and routes that would loop are refused silently.
  if (!input.info || !output.info) return;
  if (loopPath(&*input.info, &*output.info, std::nullopt)) return;
  Route route;
  route.id = QUuid::createUuid();
  route.input = input.ref;
  route.output = output.ref;
  RouteList routes = routes_;
  routes.push_back(route);
  setRoutes(routes);
  setSelectedRouteID(route.id);
}

void AppModel::toggleRoute(const MatrixPort& input, const MatrixPort& output) {
  const auto existing = routeBetween(input, output);
  if (!existing) {
    addRoute(input, output);
    return;
  }
  setRouteEnabled(existing->id, !existing->isEnabled);
  setSelectedRouteID(existing->id);
}

void AppModel::setRouteEnabled(QUuid id, bool on) {
  const auto found = std::find_if(routes_.begin(), routes_.end(), [&](const Route& route) { return route.id == id; });
  if (found == routes_.end()) return;
  // Only enabling is checked, against the graph without this route; disabling is always allowed.
  // The flag is changed in place rather than through setRoutes.
  if (on && loopPath(resolveInput(found->input), resolveOutput(found->output), id)) return;
  found->isEnabled = on;
  emit routesChanged();  // the list is written even when the flag had that value
}

void AppModel::deleteRoute(QUuid id) {
  RouteList routes = routes_;
  // Every route with this ID is removed. The selection moves to the first route only when the
  // selected one was removed.
  const auto removed = std::remove_if(routes.begin(), routes.end(), [&](const Route& route) { return route.id == id; });
  if (removed == routes.end()) return;
  routes.erase(removed, routes.end());
  setRoutes(routes);
  if (selectedRouteID_ && *selectedRouteID_ == id) setSelectedRouteToFirst();
}

// ---- Compilation and installation ----

CompiledRoute AppModel::compileRoute(const Route& route, midi::ObjectRef outputRef, PortKind outputKind) {
  CompiledRoute compiled;
  // Routes to an app-kind output go to the app's own virtual source instead of to an endpoint.
  compiled.target = outputKind == PortKind::app ? OutputTarget::ownVirtualSource() : OutputTarget::toEndpoint(outputRef);
  compiled.channelIn = compiledChannel(route.channelIn);
  compiled.channelOut = compiledChannel(route.channelOut);
  compiled.types = route.types;
  // Values from a file are not checked: a transpose beyond ±128 moves every note out of range anyway.
  compiled.transpose = std::clamp(route.transpose, -128, 128);
  // velocityScale is a percentage: 100 gives 1.0, and 50 gives 0.5.
  compiled.velocityScale = static_cast<float>(route.velocityScale) / 100.0f;
  return compiled;
}

RouteTable AppModel::compileRoutes() const {
  RouteTable table;
  const BusGraph graph = busGraph(std::nullopt);
  for (const auto& route : routes_) {
    // Disabled, looping and unresolved routes are left out. The rest are grouped by source in
    // route order.
    if (!route.isEnabled || graph.looping.count(route.id) > 0) continue;
    const EndpointInfo* input = resolveInput(route.input);
    if (input == nullptr) continue;
    const EndpointInfo* output = resolveOutput(route.output);
    if (output == nullptr) continue;
    table.bySource[input->ref].push_back(compileRoute(route, output->ref, output->kind));
  }
  return table;
}

void AppModel::applyRoutesIfNeeded() {
  // Reinstalls only when the routes, the bypass flag or portsVersion_ differ from the last
  // install, and records all three after installing.
  if (appliedRoutes_ && *appliedRoutes_ == routes_ && appliedBypass_ == routingBypassed_ &&
      appliedPortsVersion_ == portsVersion_)
    return;
  engine_->installRoutes(std::make_shared<const RouteTable>(compileRoutes()), routingBypassed_);
  appliedRoutes_ = routes_;
  appliedBypass_ = routingBypassed_;
  appliedPortsVersion_ = portsVersion_;
}

void AppModel::sendPanic(const std::unordered_set<OutputTarget>& targets, MIDIEngine& engine) {
  if (targets.empty()) return;
  std::vector<std::uint32_t> words;
  words.reserve(32);
  // Each channel gets two words with the channel in bits 16–19: channel 3 gives 0x20B34000. That
  // makes 32 words, sent unchanged to each target.
  for (std::uint32_t channel = 0; channel < 16; ++channel) {
    words.push_back(0x20B04000u + channel * 0x10000u);  // sustain off
    words.push_back(0x20B07B00u + channel * 0x10000u);  // All Notes Off
  }
  for (const auto& target : targets) engine.send(words, target);
}

void AppModel::toggleBypass() {
  const bool turningOn = !routingBypassed_;
  // Targets are gathered only when turning bypass on, while routes are still live; turning it off
  // sends no panic.
  const auto targets = turningOn ? compileRoutes().allTargets() : std::unordered_set<OutputTarget>{};
  setRoutingBypassed(turningOn);
  // The engine stops routing first; a panic sent before that could let a note through after it.
  applyRoutesIfNeeded();
  if (turningOn) sendPanic(targets, *engine_);
}

// Parts are joined with a middle dot. A route with input channel 1 and no other changes reads "Ch
// 1", and one with no input channel reads "All ch".
std::string AppModel::routeSummary(const Route& route) {
  QStringList parts{route.channelIn ? tr("Ch %1").arg(*route.channelIn) : tr("All ch")};
  if (route.channelOut) parts << tr("\u2192 ch %1").arg(*route.channelOut);
  if (route.transpose != 0) parts << tr("%1 st").arg(QString::fromStdString(signedText(route.transpose)));
  if (route.velocityScale != 100) parts << tr("vel %1%").arg(route.velocityScale);
  return parts.join(QStringLiteral(" \u00B7 ")).toStdString();
}

}  // namespace korvane
