// The model's tick under load, on the simulated
// MIDI service with a pinned clock. Targets (the tick runs on the UI thread):
//   BM_TickFullInbox             one tick ingesting 50,000 notes into a full 50,000 log,
//                                4 live routes, one into a loopback bus     < 8 ms
//   BM_IdleTick                  100 routes, 20 ports, no traffic           < 20 µs, no signal
//   BM_BusFlood/echo:1|0         20,000 routed notes into a loopback bus,
//                                with their echoes / without (+ expiry tick) < 15 ms each
//   BM_TextFilter                filteredEntries over 50,000 entries        < 15 ms
//   BM_ExportCSV                 50,000 entries with two hits each           < 100 ms
//   BM_FullLogMemory             heap held by a full 50,000-entry log        < 40 MB
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <malloc.h>

#include <memory>
#include <vector>

#include "model/AppModel.h"
#include "platform/midi/SimulatedMIDIServices.h"

namespace korvane {
namespace {

// Builds one 32-bit Universal MIDI Packet word for a MIDI 1.0 note-on in group 0. The channel goes
// in bits 16–19, the note in bits 8–15 and the velocity in bits 0–7; for example, noteOn(60, 100)
// is 0x20903C64. Channel must stay below 16, as play keeps it with k % 16.
constexpr std::uint32_t noteOn(std::uint32_t note, std::uint32_t velocity, std::uint32_t channel = 0) {
  return 0x20900000u | channel << 16 | note << 8 | velocity;
}

// Test rig on the simulated service: `sources` device inputs, `destinations` device outputs and
// one loopback bus, with a model whose log holds 50,000 entries.
struct Rig {
  QTemporaryDir dir;
  midi::SimulatedMIDIServices services;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<AppModel> model;
  std::vector<midi::ObjectRef> sources;
  std::vector<midi::ObjectRef> destinations;
  midi::SimulatedMIDIServices::LoopbackBus bus;

  explicit Rig(int sourceCount = 1, int destinationCount = 3) {
    // With the host time pinned, it moves only through advance, so tick timing does not depend on
    // the wall clock.
    services.pinHostTime(10'000'000'000);
    services.setRecordingSent(false);
    for (int i = 0; i < sourceCount; ++i)
      sources.push_back(services.addDeviceSource("Keys " + std::to_string(i), "com.example.usbmidi"));
    for (int i = 0; i < destinationCount; ++i)
      destinations.push_back(services.addDeviceDestination("Synth " + std::to_string(i), "com.example.usbmidi"));
    bus = services.addLoopbackBus("Midi Through Port-0");
    preferences = std::make_unique<Preferences>(
        dir.filePath("prefs.ini"));
    model = std::make_unique<AppModel>(services, *preferences, dir.filePath("state"), AppModel::Options{false, false, {}});
    // Matches the 50,000 notes the benchmarks play, so one play fills the log.
    model->setLogCapacity(50'000);
  }
  ~Rig() { model.reset(); }

  // A port reference made of the service's unique ID and name for the object.
  PortRef port(midi::ObjectRef ref) { return {services.uniqueIDOf(ref), services.nameOf(ref)}; }

  // Defaults to no transpose and a velocity scale of 100.
  Route route(midi::ObjectRef input, midi::ObjectRef output, int transpose = 0, int scale = 100) {
    Route r;
    r.id = QUuid::createUuid();
    r.input = port(input);
    r.output = port(output);
    r.transpose = transpose;
    r.velocityScale = scale;
    return r;
  }

  // One tick right after setRoutes, before any traffic is played.
  void install(std::vector<Route> routes) {
    model->setRoutes(routes);
    model->tick();
  }

  // `count` note-ons from the source, in lists of 500 words.
  void play(midi::ObjectRef source, int count, std::uint32_t seed = 0) {
    // Reused for every batch. Each batch starts with the three words {0, 0, n}, followed by its n
    // note-on words.
    std::vector<std::uint32_t> storage;
    int done = 0;
    while (done < count) {
      // Batches of at most 500; for example, count 1200 gives 500, 500 and 200.
      const int n = std::min(500, count - done);
      storage.assign({0, 0, static_cast<std::uint32_t>(n)});
      for (int i = 0; i < n; ++i) {
        // Global note index shifted by `seed`. For k = 85: note 24 + 5 = 29, velocity 1 + 1 = 2,
        // channel 5. Notes span 24–103 and velocities 1–126.
        const auto k = static_cast<std::uint32_t>(done + i) + seed;
        storage.push_back(noteOn(24 + k % 80, 1 + (k / 80) % 126, k % 16));
      }
      services.deliver(source, midi::EventList(midi::Protocol::midi1, storage, 1));
      done += n;
    }
  }

  // Seconds become nanoseconds: 0.033 advances by 33,000,000.
  void advance(double seconds) { services.advanceHostTime(static_cast<midi::HostTime>(seconds * 1e9)); }
  // Drops what the loopback bus would echo (delivered, then drained unseen).
  void discardEchoes() {
    services.deliverPending();
    (void)model->engine().drain();
  }
};

void BM_TickFullInbox(benchmark::State& state) {
  Rig rig;
  // Four routes from the one source: plain, transposed +12 at 80% velocity, transposed −12, and
  // into the loopback bus.
  rig.install({rig.route(rig.sources[0], rig.destinations[0]), rig.route(rig.sources[0], rig.destinations[1], 12, 80),
               rig.route(rig.sources[0], rig.destinations[2], -12), rig.route(rig.sources[0], rig.bus.destination)});
  rig.play(rig.sources[0], 50'000);
  // The warm-up ingests the first 50,000 notes without their echoes, so each timed tick brings in
  // 50,000 new notes against a full log.
  rig.discardEchoes();
  rig.advance(0.033);
  rig.model->tick();  // the log is full from here on
  for (auto _ : state) {
    state.PauseTiming();
    // The previous batch's echoes are dropped untimed, so the timed tick ingests only the new
    // notes.
    rig.discardEchoes();
    rig.advance(0.3);  // the previous tick's echoes expire in this tick
    rig.play(rig.sources[0], 50'000);
    state.ResumeTiming();
    rig.model->tick();
  }
  state.counters["log"] = static_cast<double>(rig.model->log().size());
  // Hits on the newest entry; back() needs a non-empty log, which the warm-up guarantees.
  state.counters["hits/entry"] = static_cast<double>(rig.model->log().back().routedTo.size());
}
BENCHMARK(BM_TickFullInbox)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IdleTick(benchmark::State& state) {
  Rig rig(10, 10);
  std::vector<Route> routes;
  for (int i = 0; i < 100; ++i) {
    // Source i % 10 and destination (i / 10) % 10 give each of the 100 pairs exactly once. A third
    // of them are disabled (i % 3 == 0), and transpose runs 0–6.
    Route r = rig.route(rig.sources[static_cast<std::size_t>(i % 10)], rig.destinations[static_cast<std::size_t>((i / 10) % 10)]);
    r.isEnabled = i % 3 != 0;
    r.transpose = i % 7;
    routes.push_back(r);
  }
  rig.install(routes);
  // Time moves on and two ticks pass after the install, before any signal is counted.
  rig.advance(2.0);
  rig.model->tick();
  rig.model->tick();
  int emitted = 0;
  AppModel* model = rig.model.get();
  // Every connected signal bumps the same counter, so `signals` is the total of all emissions
  // across every timed tick.
  auto count = [&emitted] { ++emitted; };
  QObject::connect(model, &AppModel::throughputChanged, count);
  QObject::connect(model, &AppModel::messagesPerSecondChanged, count);
  QObject::connect(model, &AppModel::activeInputsChanged, count);
  QObject::connect(model, &AppModel::activeOutputsChanged, count);
  QObject::connect(model, &AppModel::activeRoutesChanged, count);
  QObject::connect(model, &AppModel::activeChannelsChanged, count);
  QObject::connect(model, &AppModel::clockBPMChanged, count);
  QObject::connect(model, &AppModel::totalMessagesChanged, count);
  QObject::connect(model, &AppModel::incomingNotesChanged, count);
  QObject::connect(model, &AppModel::lastEntryChanged, count);
  QObject::connect(model, &AppModel::lastEntryBySourceChanged, count);
  QObject::connect(model, &AppModel::droppedMessagesChanged, count);
  QObject::connect(model, &AppModel::logChanged, count);
  QObject::connect(model, &AppModel::entriesAppended, count);
  QObject::connect(model, &AppModel::entriesEvicted, count);
  QObject::connect(model, &AppModel::inputsChanged, count);
  QObject::connect(model, &AppModel::outputsChanged, count);
  QObject::connect(model, &AppModel::routesChanged, count);
  for (auto _ : state) {
    rig.advance(0.033);
    rig.model->tick();
  }
  state.counters["signals"] = emitted;
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

void BM_BusFlood(benchmark::State& state) {
  const bool echoes = state.range(0) != 0;
  Rig rig;
  // The only route leads into the loopback bus, transposing by 5.
  rig.install({rig.route(rig.sources[0], rig.bus.destination, 5)});
  std::size_t seen = 0;
  std::size_t notSeen = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration starts from an empty log, so the counts cover only this iteration's 20,000
    // notes.
    rig.model->clearLog();
    rig.advance(0.3);
    rig.play(rig.sources[0], 20'000);
    if (echoes) rig.services.deliverPending();  // the bus echoes every copy back in the same tick
    state.ResumeTiming();
    rig.model->tick();
    // Without echoes, the echoes are dropped and time moves on 0.3 s. A second timed tick then
    // settles the hits, so both of this case's ticks are measured.
    if (!echoes) {
      state.PauseTiming();
      rig.discardEchoes();
      rig.advance(0.3);
      state.ResumeTiming();
      rig.model->tick();  // the 20,000 hits are marked not seen
    }
    state.PauseTiming();
    // Reset every iteration, so the reported counters describe only the last iteration.
    seen = notSeen = 0;
    for (const auto& entry : rig.model->log()) {
      for (const auto& hit : entry.routedTo) {
        // Each comparison adds 1 when true and 0 when false.
        seen += hit.delivery.kind == RouteHit::Delivery::Case::seenOnBus;
        notSeen += hit.delivery.kind == RouteHit::Delivery::Case::notSeenOnBus;
      }
    }
    state.ResumeTiming();
  }
  state.counters["seen"] = static_cast<double>(seen);
  state.counters["notSeen"] = static_cast<double>(notSeen);
}
BENCHMARK(BM_BusFlood)->Arg(1)->Arg(0)->ArgName("echo")->Unit(benchmark::kMillisecond)->Iterations(20);

// A full log of 50,000 entries, each with two hits (one accepted, one offline).
void fillLog(Rig& rig) {
  // Output swapped for unique ID 4242 and a name the service was never given, so this route's hit
  // goes to a port that is not there.
  Route offline = rig.route(rig.sources[0], rig.destinations[1]);
  offline.output = PortRef{4242, "Unplugged, Synth"};
  rig.install({rig.route(rig.sources[0], rig.destinations[0]), offline});
  rig.play(rig.sources[0], 50'000);
  // One tick after 33 ms ingests all 50,000 notes, filling the log.
  rig.advance(0.033);
  rig.model->tick();
}

void BM_TextFilter(benchmark::State& state) {
  Rig rig;
  fillLog(rig);
  // Indexed by the benchmark argument 0–2; the second query holds the sharp sign U+266F.
  static const char* queries[] = {"volume", "c\u266F5", "unplugged"};
  rig.model->setMonitorSearch(queries[state.range(0)]);
  std::size_t kept = 0;
  for (auto _ : state) {
    // The filtered list is rebuilt and copied on every iteration; `kept` reports the size from the
    // last one.
    const auto entries = rig.model->filteredEntries();
    kept = entries.size();
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetLabel(queries[state.range(0)]);
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_TextFilter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ExportCSV(benchmark::State& state) {
  Rig rig;
  fillLog(rig);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const QByteArray csv = rig.model->exportCSV();
    bytes = static_cast<std::size_t>(csv.size());
    benchmark::DoNotOptimize(csv.data());
  }
  // Size of the last export, in units of 10^6 bytes.
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ExportCSV)->Unit(benchmark::kMillisecond);

void BM_FullLogMemory(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig;
    // The first tick runs before the baseline, so its allocations are not counted against the log.
    rig.model->tick();
    // Returns free heap to the system before the baseline is read.
    malloc_trim(0);
    // glibc's mallinfo2 uordblks is the total bytes in allocated chunks. The difference from after
    // fillLog is the heap the full log added, shown next to the log's own memoryEstimate.
    const std::size_t before = mallinfo2().uordblks;
    fillLog(rig);
    const std::size_t after = mallinfo2().uordblks;
    state.counters["MB"] = static_cast<double>(after - before) / 1e6;
    state.counters["entries"] = static_cast<double>(rig.model->log().size());
    state.counters["logEstimateMB"] = static_cast<double>(rig.model->log().memoryEstimate()) / 1e6;
  }
}
// One iteration, since each one builds a fresh rig and fills a whole log.
BENCHMARK(BM_FullLogMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace korvane
