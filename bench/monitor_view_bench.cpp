// The Monitor screen under load, on the offscreen platform: the simulated MIDI
// service delivers 20,000 messages a second (660 per 33 ms tick) into a full
// 50,000-entry log while the Monitor's table, filter bar and inspector show it.
//
//   BM_TickWithView/<hide clock>   one tick: the model's own tick (drain, decode,
//                                  route hits, append) plus the table's row update and the
//                                  repaint of the window (the view part).
//                                  Counters: model_ms, view_ms per tick.
//   BM_ScrollFullLog               one scroll step of 3 rows through the full
//                                  log while traffic keeps arriving, with repaint.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QHeaderView>
#include <QSplitter>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include "bench/WidgetBenchMain.h"
#include "model/AppModel.h"
#include "model/Preferences.h"
#include "monitor/LogTableModel.h"
#include "monitor/LogTableView.h"
#include "monitor/MonitorInspector.h"
#include "monitor/MonitorSidebar.h"
#include "monitor/MonitorView.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "tests/monitor/TrafficDriver.h"

using namespace korvane;
using namespace korvane::monitor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int capacity = 50'000;
constexpr int messagesPerTick = 660;  // 20,000 messages a second at a 33 ms tick

struct Rig {
  QTemporaryDir folder;
  midi::SimulatedMIDIServices services;
  midi::ObjectRef keys = services.addDeviceSource("Keystation 49", "usb", 1001);
  midi::ObjectRef drums = services.addDeviceSource("Drum Pad", "usb", 1002);
  Preferences preferences{folder.filePath("prefs.ini")};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<testing::TrafficDriver> traffic;
  QSplitter window;
  MonitorView* view = nullptr;
  int step = 0;

  Rig() {
    const midi::ObjectRef synth = services.addDeviceDestination("Synth", "usb", 2001);
    model = std::make_unique<AppModel>(services, preferences, folder.filePath("state"), AppModel::Options{false, false, {}});
    model->setLog(MonitorLog(capacity));
    traffic = std::make_unique<testing::TrafficDriver>(*model, services);
    // The keyboard's notes, controllers and bend go out to the synth: every such entry carries a route hit.
    model->setRoutes({traffic->route(keys, synth)});
    window.addWidget(new MonitorSidebar(*model));
    view = new MonitorView(*model);
    window.addWidget(view);
    window.addWidget(new MonitorInspector(*model));
    window.resize(1400, 900);
    window.show();
    while (model->log().size() < static_cast<std::size_t>(capacity)) {
      deliverTick();
      traffic->tick();
    }
    model->setSelectedEntryID(model->log()[capacity - 10].id);
    QCoreApplication::processEvents();
  }

  // A mix of notes, controllers, pitch bend and clock from two inputs.
  void deliverTick() {
    std::vector<std::vector<std::uint32_t>> messages;
    messages.reserve(messagesPerTick / 2);
    for (int source = 0; source < 2; ++source) {
      messages.clear();
      for (int i = 0; i < messagesPerTick / 2; ++i, ++step) {
        switch (step % 6) {
          case 0: messages.push_back({testing::TrafficDriver::voice(0x90, 48 + step % 24, 100)}); break;
          case 1: messages.push_back({testing::TrafficDriver::voice(0x80, 48 + step % 24, 0)}); break;
          case 2: messages.push_back({testing::TrafficDriver::voice(0xB0, 7, step % 128)}); break;
          case 3: messages.push_back({testing::TrafficDriver::voice(0xE0, 0, step % 128)}); break;
          default: messages.push_back({testing::TrafficDriver::system(0xF8)}); break;
        }
      }
      traffic->deliver(source == 0 ? keys : drums, messages);
    }
  }

  // Lets the view take the new rows in and paints the window (offscreen backing store).
  void render() {
    QCoreApplication::processEvents();
    window.repaint();
  }
};

// Kept between benchmarks; gone before the application object goes.
std::unique_ptr<Rig> sharedRig;

Rig& rig() {
  if (!sharedRig) sharedRig = std::make_unique<Rig>();
  return *sharedRig;
}

void BM_TickWithView(benchmark::State& state) {
  Rig& r = rig();
  r.model->setHideClock(state.range(0) != 0);
  double modelSeconds = 0;
  double viewSeconds = 0;
  for (auto _ : state) {
    r.deliverTick();  // the receive thread's work, outside the tick
    const auto start = Clock::now();
    r.traffic->tick();
    const auto ingested = Clock::now();
    r.render();
    const auto end = Clock::now();
    modelSeconds += std::chrono::duration<double>(ingested - start).count();
    viewSeconds += std::chrono::duration<double>(end - ingested).count();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["model_ms"] = benchmark::Counter(modelSeconds * 1000 / static_cast<double>(state.iterations()));
  state.counters["view_ms"] = benchmark::Counter(viewSeconds * 1000 / static_cast<double>(state.iterations()));
  state.counters["rows"] = r.view->rows()->rowCount();
  r.model->setHideClock(false);
}
BENCHMARK(BM_TickWithView)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScrollFullLog(benchmark::State& state) {
  Rig& r = rig();
  auto* bar = r.view->table()->verticalScrollBar();
  const int rowHeight = r.view->table()->verticalHeader()->defaultSectionSize();
  bar->setValue(rowHeight * 100);
  int direction = 1;
  for (auto _ : state) {
    r.deliverTick();
    r.traffic->tick();
    const auto start = Clock::now();
    if (bar->value() + 3 * rowHeight * direction > bar->maximum() || bar->value() + 3 * rowHeight * direction < 1) {
      direction = -direction;
    }
    bar->setValue(bar->value() + 3 * rowHeight * direction);
    r.render();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  bar->setValue(0);
}
BENCHMARK(BM_ScrollFullLog)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return korvane::bench::runWidgetBenchmarks(argc, argv, [] { sharedRig.reset(); });
}
