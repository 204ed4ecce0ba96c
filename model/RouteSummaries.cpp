/*
 * Caches summary texts by input channel, output channel, transpose and velocity scale, so routes
 * that share all four reuse the text AppModel::routeSummary built first.
 */
#include "model/RouteSummaries.h"

#include "model/AppModel.h"

namespace korvane {

const std::string& RouteSummaries::of(const Route& route) {
  const Settings settings{route.channelIn, route.channelOut, route.transpose, route.velocityScale};
  auto known = known_.find(settings);
  if (known == known_.end()) known = known_.emplace(settings, AppModel::routeSummary(route)).first;
  return known->second;
}

}  // namespace korvane
