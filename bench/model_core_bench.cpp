// Model core benchmarks: the save check, route status for a full matrix and a large preset import.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "model/AppModel.h"
#include "model/StateStore.h"
#include "platform/midi/SimulatedMIDIServices.h"

namespace korvane {
namespace {

// Fixture that owns the temporary folder, the simulated MIDI service with its ports, the
// preferences and the model. Members are built in declaration order, so the folder exists before
// the preferences and the model take paths inside it.
struct Bench {
  QTemporaryDir dir;
  midi::SimulatedMIDIServices sim;
  Preferences preferences{dir.filePath("prefs.ini")};
  std::unique_ptr<AppModel> model;

  // 22 device ports and 10 loopback buses each way: a 32 × 32 matrix.
  Bench() {
    for (int i = 0; i < 22; ++i) {
      sim.addDeviceSource(numbered("In ", i), "usb", 1000 + i);
      sim.addDeviceDestination(numbered("Out ", i), "usb", 2000 + i);
    }
    for (int i = 0; i < 10; ++i) sim.addLoopbackBus(numbered("Bus ", i));
    // The model is built only after every port has been added to the simulated service.
    model = std::make_unique<AppModel>(sim, preferences, dir.filePath("state"), AppModel::Options{false, false, {}});
  }
  // Destroys the model while the service, preferences and folder it was built on still exist.
  ~Bench() { model.reset(); }

  // Names appended, not `"In " + std::string`: GCC 12 -O3 flags that (-Wrestrict).
  static std::string numbered(std::string name, int i) { return name += std::to_string(i); }

  // Cycles through the model's first 32 inputs and outputs, so both lists must hold at least 32
  // ports. For i = 32k + j the input is 7j mod 32 and the output is 13j + k mod 32. Because 7 is
  // odd, j alone picks the input, and k shifts the output, so pairs stay distinct for up to 1024
  // routes. For example, i = 1 gives In 7 → 13, and i = 32 gives input 0 → output 1. Every fifth
  // route (i % 5 == 0) is disabled.
  std::vector<Route> routes(int count) const {
    std::vector<Route> list;
    const auto& ins = model->inputs();
    const auto& outs = model->outputs();
    // Stops once `count` routes exist; a count of zero or less returns an empty list.
    for (int i = 0; list.size() < static_cast<std::size_t>(count); ++i) {
      const auto& from = ins[static_cast<std::size_t>(i * 7) % 32];
      const auto& to = outs[static_cast<std::size_t>(i * 13 + i / 32) % 32];
      Route r;
      r.id = QUuid::createUuid();
      r.input = PortRef{from.uniqueID, from.name};
      r.output = PortRef{to.uniqueID, to.name};
      r.isEnabled = i % 5 != 0;
      list.push_back(r);
    }
    return list;
  }
};

// 100 presets of 50 routes each. The untimed first saveState writes them out, so every timed call
// works on state saved before and unchanged since.
void SaveCheckUnchanged(benchmark::State& state) {
  Bench bench;
  std::vector<RoutePreset> presets;
  for (int i = 0; i < 100; ++i) presets.push_back(RoutePreset{QUuid::createUuid(), Bench::numbered("P", i), bench.routes(50)});
  bench.model->setPresets(presets);
  bench.model->saveState();
  for (auto _ : state) bench.model->saveState();
}
BENCHMARK(SaveCheckUnchanged)->Unit(benchmark::kMicrosecond);

// Same 100 presets, but bypass flips before every save, so each timed saveState follows a change.
void SaveAfterChange(benchmark::State& state) {
  Bench bench;
  std::vector<RoutePreset> presets;
  for (int i = 0; i < 100; ++i) presets.push_back(RoutePreset{QUuid::createUuid(), Bench::numbered("P", i), bench.routes(50)});
  bench.model->setPresets(presets);
  bool bypass = false;
  for (auto _ : state) {
    bypass = !bypass;
    bench.model->setRoutingBypassed(bypass);
    bench.model->saveState();
  }
}
BENCHMARK(SaveAfterChange)->Unit(benchmark::kMillisecond);

// Collects the route of every occupied cell, then asks for all their statuses in one routeStatuses
// call, for comparison with MatrixRouteStatusOneByOne.
void MatrixRouteStatus(benchmark::State& state) {
  Bench bench;
  bench.model->setRoutes(bench.routes(200));
  // The matrix port lists are copied once, outside the timed loop.
  const auto ins = bench.model->matrixInputs();
  const auto outs = bench.model->matrixOutputs();
  for (auto _ : state) {
    // Every cell: its route's status, with one bus graph for the whole matrix.
    std::vector<Route> cells;
    // Reserved for the worst case, where every cell holds a route.
    cells.reserve(ins.size() * outs.size());
    for (const auto& in : ins)
      for (const auto& out : outs)
        if (auto r = bench.model->routeBetween(in, out)) cells.push_back(*r);
    benchmark::DoNotOptimize(bench.model->routeStatuses(cells));
  }
}
BENCHMARK(MatrixRouteStatus)->Unit(benchmark::kMillisecond);

// The same cells, but each route's status is asked for separately with routeStatus.
void MatrixRouteStatusOneByOne(benchmark::State& state) {
  Bench bench;
  bench.model->setRoutes(bench.routes(200));
  const auto ins = bench.model->matrixInputs();
  const auto outs = bench.model->matrixOutputs();
  for (auto _ : state)
    for (const auto& in : ins)
      for (const auto& out : outs)
        if (auto r = bench.model->routeBetween(in, out)) benchmark::DoNotOptimize(bench.model->routeStatus(*r));
}
BENCHMARK(MatrixRouteStatusOneByOne)->Unit(benchmark::kMillisecond);

// 10,000 presets that all share the name "Live" and have no routes.
void ImportSameName(benchmark::State& state) {
  QJsonArray presets;
  for (int i = 0; i < 10000; ++i)
    presets.append(QJsonObject{{"id", StateStore::uuidText(QUuid::createUuid())}, {"name", "Live"}, {"routes", QJsonArray{}}});
  // The import file is serialized once; only importPresets is measured.
  const QByteArray file =
      QJsonDocument(QJsonObject{{"format", "korvane-presets"}, {"version", 1}, {"presets", presets}}).toJson();
  for (auto _ : state) {
    // A fresh model for each import, built with the timer paused, so every import starts from the
    // same state.
    state.PauseTiming();
    Bench bench;
    state.ResumeTiming();
    benchmark::DoNotOptimize(bench.model->importPresets(file));
    state.PauseTiming();
    bench.model.reset();
    state.ResumeTiming();
  }
}
// Fixed at three iterations, since each one builds a whole fixture.
BENCHMARK(ImportSameName)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace korvane

// The QCoreApplication lives for the whole run, around every benchmark and the Qt objects they
// create.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
