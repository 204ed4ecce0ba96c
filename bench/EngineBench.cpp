// The engine's receive path and drain, on the simulated MIDI service.
//
//   BM_HandleEventList/<routes per source>/<packets per list>
//     one message per packet, a mix of note on/off, poly pressure, control
//     change, program change, pitch bend, clock and 2-word sysex; every route
//     goes to its own destination and transforms (transpose, velocity scale,
//     channel out). Counters: ns_per_msg, allocs_per_call (heap allocations
//     per receive call in steady state, counted by a replaced operator new).
//   BM_HandleEventListWithoutSysEx: the same with a control change in place
//     of each sysex packet (the traffic of most inputs).
//   BM_DrainFullInbox: drain of an inbox holding 50,000 events.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <variant>
#include <vector>

#include "engine/MIDIEngine.h"
#include "platform/midi/SimulatedMIDIServices.h"

// ---- Counting heap allocations ------------------------------------------------------

namespace {
std::atomic<std::size_t> allocationCount{0};
}

// These replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  const auto alignment = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace korvane {
namespace {

struct Setup {
  midi::SimulatedMIDIServices services;
  std::unique_ptr<MIDIEngine> engine;
  midi::ObjectRef source = 0;

  explicit Setup(int routeCount) {
    services.setRecordingSent(false);
    engine = std::make_unique<MIDIEngine>(services);
    if (!std::holds_alternative<EngineStartIDs>(engine->start({"Out", "In", 0, 0, {}}))) std::abort();
    source = services.addDeviceSource("Keys", "usb");
    auto table = std::make_shared<RouteTable>();
    auto& routes = table->bySource[source];
    for (int r = 0; r < routeCount; ++r) {
      CompiledRoute route;
      route.target = OutputTarget::toEndpoint(services.addDeviceDestination("Out " + std::to_string(r), "usb"));
      route.types = MessageTypeSet::all();
      route.transpose = r % 3 == 1 ? 12 : 0;
      route.velocityScale = r % 2 == 1 ? 0.8f : 1.0f;
      if (r % 4 == 3) route.channelOut = static_cast<std::uint8_t>(r % 16);
      routes.push_back(route);
    }
    engine->installRoutes(table, false);
  }
  ~Setup() { engine.reset(); }
};

// One message per packet, cycling through a mix of kinds.
std::vector<std::uint32_t> mixedList(int packets, std::size_t& messages, bool withSysEx) {
  static constexpr std::uint32_t one[] = {
      0x20903C64u,  // note on
      0x20803C40u,  // note off
      0x20B00740u,  // control change
      0x20E00040u,  // pitch bend
      0x10F80000u,  // clock
      0x20913E00u,  // note on velocity 0
      0x20A03C20u,  // poly pressure
      0x20C00500u,  // program change
  };
  std::vector<std::uint32_t> storage;
  messages = 0;
  for (int p = 0; p < packets; ++p) {
    const midi::HostTime time = 1'000'000u + static_cast<midi::HostTime>(p) * 1000u;
    storage.push_back(static_cast<std::uint32_t>(time));
    storage.push_back(static_cast<std::uint32_t>(time >> 32));
    if (p % 9 == 8 && withSysEx) {  // a 2-word sysex packet
      storage.push_back(2);
      storage.push_back(0x30167E7Fu);
      storage.push_back(0x09010000u);
    } else {
      storage.push_back(1);
      storage.push_back(p % 9 == 8 ? 0x20B04A10u : one[static_cast<std::size_t>(p) % std::size(one)]);
    }
    ++messages;
  }
  return storage;
}

void handleEventLists(benchmark::State& state, bool withSysEx) {
  const int routeCount = static_cast<int>(state.range(0));
  const int packets = static_cast<int>(state.range(1));
  Setup setup(routeCount);
  std::size_t messages = 0;
  const auto storage = mixedList(packets, messages, withSysEx);
  const midi::EventList list(midi::Protocol::midi1, storage, static_cast<std::uint32_t>(packets));

  // Warm-up: scratch buffers, activity entry, send records; then the inbox at
  // its cap, so that the steady state includes trimming the oldest.
  for (int i = 0; i < 64; ++i) setup.engine->handleEventList(list, setup.source);
  {
    std::vector<std::uint32_t> fill(MIDIEngine::inboxCap, 0x10F80000u);
    std::vector<std::uint32_t> big{1, 0, static_cast<std::uint32_t>(fill.size())};
    big.insert(big.end(), fill.begin(), fill.end());
    setup.engine->handleEventList(midi::EventList(midi::Protocol::midi1, big, 1), setup.source);
  }
  for (int i = 0; i < 64; ++i) setup.engine->handleEventList(list, setup.source);

  const std::size_t before = allocationCount.load(std::memory_order_relaxed);
  for (auto _ : state) {
    setup.engine->handleEventList(list, setup.source);
  }
  const std::size_t allocations = allocationCount.load(std::memory_order_relaxed) - before;

  const auto iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages));
  state.counters["ns_per_msg"] = benchmark::Counter(iterations * static_cast<double>(messages),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_call"] = static_cast<double>(allocations) / iterations;
}

void BM_HandleEventList(benchmark::State& state) { handleEventLists(state, true); }
void BM_HandleEventListWithoutSysEx(benchmark::State& state) { handleEventLists(state, false); }

// ns_per_msg is seconds per message (the inverse of a rate), printed with its
// SI prefix (e.g. 42.9ns).
BENCHMARK(BM_HandleEventList)
    ->ArgsProduct({{0, 1, 4, 16}, {1, 16, 256}})
    ->ArgNames({"routes", "packets"});
BENCHMARK(BM_HandleEventListWithoutSysEx)
    ->ArgsProduct({{0, 1, 4, 16}, {1, 16, 256}})
    ->ArgNames({"routes", "packets"});

void BM_DrainFullInbox(benchmark::State& state) {
  Setup setup(0);
  std::vector<std::uint32_t> storage;
  constexpr std::uint32_t perPacket = 1000;
  for (std::size_t p = 0; p < MIDIEngine::inboxCap / perPacket; ++p) {
    storage.push_back(static_cast<std::uint32_t>(p + 1));
    storage.push_back(0);
    storage.push_back(perPacket);
    for (std::uint32_t i = 0; i < perPacket; ++i) storage.push_back(0x20903C00u | (i % 127 + 1));
  }
  const midi::EventList list(midi::Protocol::midi1, storage,
                             static_cast<std::uint32_t>(MIDIEngine::inboxCap / perPacket));
  std::size_t drained = 0;
  for (auto _ : state) {
    setup.engine->handleEventList(list, setup.source);
    const auto start = std::chrono::steady_clock::now();
    auto result = setup.engine->drain();
    const auto end = std::chrono::steady_clock::now();
    drained = result.events.size();
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["events"] = static_cast<double>(drained);
}
BENCHMARK(BM_DrainFullInbox)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
