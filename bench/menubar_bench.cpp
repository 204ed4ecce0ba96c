// The mini monitor under load, on the offscreen platform: the simulated MIDI service
// delivers 20,000 messages a second (660 per 33 ms tick) into a full log while the mini
// monitor is shown.
//
//   BM_MiniMonitorTick/<capacity>/<clock share %>
//       one tick's update of the mini monitor: the status line, the latest-message card,
//       the inputs and the six recent entries found from the newest end of the log
//       (counter update_ms), then the repaint of what changed (the whole time). The model's own tick (drain, decode, append) runs outside the
//       timing; counter model_ms shows it. Log capacities 1,000 / 10,000 / 50,000; the
//       traffic is a mix of notes, controllers and bend with that share of clock
//       messages (95 %: the recent entries are rare and must be looked for).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <memory>

#include "bench/WidgetBenchMain.h"
#include "menubar/MiniMonitor.h"
#include "model/AppModel.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "tests/monitor/TrafficDriver.h"

using namespace korvane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int messagesPerTick = 660;  // 20,000 messages a second at a 33 ms tick

struct Rig {
  QTemporaryDir folder;
  midi::SimulatedMIDIServices services;
  midi::ObjectRef keys = services.addDeviceSource("Keystation 49", "usb", 1001);
  midi::ObjectRef drums = services.addDeviceSource("Drum Pad", "usb", 1002);
  Preferences preferences{folder.filePath("prefs.ini")};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<monitor::testing::TrafficDriver> traffic;
  std::unique_ptr<menubar::MiniMonitor> mini;
  int clockPercent = 0;
  int step = 0;

  Rig(int capacity, int clockShare) : clockPercent(clockShare) {
    const midi::ObjectRef synth = services.addDeviceDestination("Synth", "usb", 2001);
    model = std::make_unique<AppModel>(services, preferences, folder.filePath("state"), AppModel::Options{false, false, {}});
    model->setLog(MonitorLog(capacity));
    traffic = std::make_unique<monitor::testing::TrafficDriver>(*model, services);
    model->setRoutes({traffic->route(keys, synth)});
    mini = std::make_unique<menubar::MiniMonitor>(*model);
    mini->show();
    while (model->log().size() < static_cast<std::size_t>(capacity)) {
      deliverTick();
      traffic->tick();
    }
    QCoreApplication::processEvents();
  }

  void deliverTick() {
    std::vector<std::vector<std::uint32_t>> messages;
    for (int source = 0; source < 2; ++source) {
      messages.clear();
      for (int i = 0; i < messagesPerTick / 2; ++i, ++step) {
        if (step % 100 < clockPercent) {
          messages.push_back({monitor::testing::TrafficDriver::system(0xF8)});
          continue;
        }
        switch (step % 4) {
          case 0: messages.push_back({monitor::testing::TrafficDriver::voice(0x90, 48 + step % 24, 100)}); break;
          case 1: messages.push_back({monitor::testing::TrafficDriver::voice(0x80, 48 + step % 24, 0)}); break;
          case 2: messages.push_back({monitor::testing::TrafficDriver::voice(0xB0, 7, step % 128)}); break;
          default: messages.push_back({monitor::testing::TrafficDriver::voice(0xE0, 0, step % 128)}); break;
        }
      }
      traffic->deliver(source == 0 ? keys : drums, messages);
    }
  }
};

// Kept between benchmarks; emptied before the application object goes.
std::map<std::pair<int, int>, std::unique_ptr<Rig>> rigs;

Rig& rig(int capacity, int clockShare) {
  auto& slot = rigs[{capacity, clockShare}];
  if (!slot) slot = std::make_unique<Rig>(capacity, clockShare);
  return *slot;
}

void BM_MiniMonitorTick(benchmark::State& state) {
  Rig& r = rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  r.mini->show();
  double modelSeconds = 0;
  double updateSeconds = 0;
  for (auto _ : state) {
    r.deliverTick();
    const auto start = Clock::now();
    r.traffic->tick();
    const auto ticked = Clock::now();
    // The mini monitor's queued update for this tick (the model's signals scheduled it)...
    QCoreApplication::processEvents();
    const auto updated = Clock::now();
    // ...and the repaint of what it changed (the window system's update request).
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const auto end = Clock::now();
    modelSeconds += std::chrono::duration<double>(ticked - start).count();
    updateSeconds += std::chrono::duration<double>(updated - ticked).count();
    state.SetIterationTime(std::chrono::duration<double>(end - ticked).count());
  }
  const auto perTick = [&](double seconds) {
    return benchmark::Counter(seconds * 1000 / static_cast<double>(state.iterations()));
  };
  state.counters["model_ms"] = perTick(modelSeconds);
  state.counters["update_ms"] = perTick(updateSeconds);
  state.counters["log"] = static_cast<double>(r.model->log().size());
  state.counters["recent"] = static_cast<double>(r.mini->recentEntries().size());
  r.mini->hide();
}
BENCHMARK(BM_MiniMonitorTick)
    ->ArgsProduct({{1000, 10000, 50000}, {20, 95}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return korvane::bench::runWidgetBenchmarks(argc, argv, [] { rigs.clear(); });
}
