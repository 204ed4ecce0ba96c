// The Routing screen under load, on the offscreen platform: 32 inputs × 32 outputs
// (device ports and three loopback buses), 200 routes, and the simulated MIDI
// service delivering 20,000 messages a second (660 per 33 ms tick) through them,
// with the route list, matrix, flow strip and inspector shown.
//
//   BM_TickWithRoutingScreen   one tick: the model's own tick (drain, route, log)
//                              and the screen's update (activity lights, flowing
//                              cells, status dots) with the repaint of the window.
//                              Counters: model_ms and view_ms per tick.
//   BM_CellClick               a click on a cell, from the press to the repainted
//                              matrix (the route turns off, then on again).
//   BM_SwitchPreset            switching between two presets of 200 routes each,
//                              with the repaint of the window.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <random>
#include <set>

#include <time.h>

#include "bench/WidgetBenchMain.h"
#include "model/AppModel.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "routing/MatrixCell.h"
#include "routing/RouteInspector.h"
#include "routing/RoutingFacts.h"
#include "routing/RoutingMatrix.h"
#include "routing/RoutingSidebar.h"
#include "routing/RoutingView.h"
#include "tests/monitor/TrafficDriver.h"

using namespace korvane;
using namespace korvane::routing;
using Clock = std::chrono::steady_clock;
using Traffic = monitor::testing::TrafficDriver;

namespace {

constexpr int devicePorts = 28;  // with three buses and the app's own port: 32 each way
constexpr int routeCount = 200;
constexpr int messagesPerTick = 660;

struct Rig {
  QTemporaryDir folder;
  midi::SimulatedMIDIServices services;
  std::vector<midi::ObjectRef> sources, destinations;
  Preferences preferences{folder.filePath("prefs.ini")};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<RoutingFactsCache> facts;
  std::unique_ptr<Traffic> traffic;
  QSplitter window;
  RoutingView* view = nullptr;
  QUuid first, second;
  int step = 0;

  Rig() {
    for (int i = 0; i < devicePorts; ++i) {
      sources.push_back(services.addDeviceSource("In " + std::to_string(i + 1), "com.example.usbmidi", 1000 + i));
      destinations.push_back(services.addDeviceDestination("Out " + std::to_string(i + 1), "com.example.usbmidi", 2000 + i));
    }
    std::vector<midi::SimulatedMIDIServices::LoopbackBus> buses;
    for (int i = 0; i < 3; ++i) buses.push_back(services.addLoopbackBus("Bus " + std::to_string(i + 1)));
    model = std::make_unique<AppModel>(services, preferences, folder.filePath("state"), AppModel::Options{false, false, {}});
    traffic = std::make_unique<Traffic>(*model, services);

    // 200 distinct pairs among the devices, plus bus chains (one closing a loop).
    std::mt19937 random(7);
    std::set<std::pair<int, int>> pairs;
    std::vector<Route> routes;
    routes.push_back(traffic->route(buses[0].source, buses[1].destination));
    routes.push_back(traffic->route(buses[1].source, buses[2].destination));
    routes.push_back(traffic->route(buses[2].source, buses[0].destination));
    while (routes.size() < std::size_t(routeCount)) {
      const int in = int(random() % devicePorts), out = int(random() % devicePorts);
      if (!pairs.insert({in, out}).second) continue;
      routes.push_back(traffic->route(sources[std::size_t(in)], destinations[std::size_t(out)], [&](Route& r) {
        r.isEnabled = random() % 5 != 0;
        if (random() % 3 == 0) r.transpose = 12;
      }));
    }
    model->setRoutes(routes);
    model->saveCurrentPreset();
    first = model->currentPresetID();
    for (Route& route : routes) route.isEnabled = !route.isEnabled;
    model->setRoutes(routes);
    model->saveAsNewPreset("Other");
    second = model->currentPresetID();
    model->switchPreset(first);

    facts = std::make_unique<RoutingFactsCache>(*model);
    window.addWidget(new RoutingSidebar(*model, *facts));
    view = new RoutingView(*model, *facts);
    window.addWidget(view);
    window.addWidget(new RouteInspector(*model, *facts));
    window.resize(1600, 1000);
    window.show();
    render();
    window.repaint();
  }

  // Notes from the first ten inputs, spread over the tick.
  void deliverTick() {
    std::vector<std::vector<std::uint32_t>> messages;
    for (int source = 0; source < 10; ++source) {
      messages.clear();
      for (int i = 0; i < messagesPerTick / 10; ++i, ++step)
        messages.push_back({Traffic::voice(step % 2 ? 0x80 : 0x90, 40 + step % 40, 90)});
      traffic->deliver(sources[std::size_t((source + step / 660) % devicePorts)], messages);
    }
    services.advanceHostTime(33'000'000);
  }

  // Delivers the posted events, among them the repaint of every region the change marked dirty.
  void render() { QCoreApplication::processEvents(); }
};

std::unique_ptr<Rig> theRig;
Rig& rig() {
  if (!theRig) theRig = std::make_unique<Rig>();
  return *theRig;
}

// CPU time of this thread: the machine may be shared, so wall time alone overstates.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_TickWithRoutingScreen(benchmark::State& state) {
  Rig& r = rig();
  double modelSeconds = 0, viewSeconds = 0, viewCPU = 0;
  for (auto _ : state) {
    r.deliverTick();
    // The model's tick emits the activity changes the screen's slots follow at once;
    // the repaint of what they marked dirty comes with the posted events.
    const auto start = Clock::now();
    r.model->tick();
    const auto ticked = Clock::now();
    const double cpuStart = threadSeconds();
    r.render();
    viewCPU += threadSeconds() - cpuStart;
    const auto end = Clock::now();
    modelSeconds += std::chrono::duration<double>(ticked - start).count();
    viewSeconds += std::chrono::duration<double>(end - ticked).count();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["model_ms"] = modelSeconds * 1000 / double(state.iterations());
  state.counters["view_ms"] = viewSeconds * 1000 / double(state.iterations());
  state.counters["view_cpu_ms"] = viewCPU * 1000 / double(state.iterations());
  state.counters["active_routes"] = double(r.model->activeRoutes().size());
}
BENCHMARK(BM_TickWithRoutingScreen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CellClick(benchmark::State& state) {
  Rig& r = rig();
  MatrixCell* cell = r.view->matrix()->cell(3, 5);
  for (auto _ : state) {
    const auto start = Clock::now();
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->box().center().toPoint());
    r.render();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["routes"] = double(r.model->routes().size());
}
BENCHMARK(BM_CellClick)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SwitchPreset(benchmark::State& state) {
  Rig& r = rig();
  bool toSecond = true;
  for (auto _ : state) {
    const auto start = Clock::now();
    r.model->switchPreset(toSecond ? r.second : r.first);
    r.render();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    toSecond = !toSecond;
  }
  state.counters["routes"] = double(r.model->routes().size());
}
BENCHMARK(BM_SwitchPreset)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return korvane::bench::runWidgetBenchmarks(argc, argv, [] { theRig.reset(); });
}
