#pragma once
// Route summaries for one pass over many routes (an ingest, a refresh of the
// Routing screen): routes with the same channels, transpose and velocity share
// one text, made once. A pass keeps its own: texts follow the language of the
// moment they are made.

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "model/Records.h"

namespace korvane {

class RouteSummaries {
 public:
  // AppModel::routeSummary(route).
  const std::string& of(const Route& route);

 private:
  // What a summary says: the input and output channels, the transpose and the velocity scale.
  using Settings = std::tuple<std::optional<int>, std::optional<int>, int, int>;
  std::map<Settings, std::string> known_;
};

}  // namespace korvane
