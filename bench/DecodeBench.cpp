// Decoding one tick's worth of captured events: 50,000 mixed messages
// (notes, controllers, bend, clock, pressure and some multi-packet SysEx).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/MessageDecoder.h"

namespace korvane {
namespace {

// Builds exactly `count` events from a fixed seed, so every run decodes the same sequence; a SysEx
// draw pushes four packets at once, so the vector can overshoot and is trimmed afterwards.
std::vector<CapturedEvent> mixedEvents(std::size_t count) {
  std::vector<CapturedEvent> events;
  events.reserve(count);
  std::uint32_t seed = 12345;
  const auto next = [&] {
    // A 32-bit linear congruential step that wraps modulo 2^32; the shift drops the low bits,
    // which repeat with short periods.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  while (events.size() < count) {
    CapturedEvent event;
    event.source = 1 + next() % 4;
    event.hostTime = events.size();
    // Shares out of 100: 30 note on, 20 note off, 15 controller, 10 bend, 5 pressure, 15 clock, 3
    // 0xFE, 2 SysEx.
    const std::uint32_t pick = next() % 100;
    const std::uint32_t d1 = next() & 0x7F;
    const std::uint32_t d2 = next() & 0x7F;
    const std::uint32_t channel = next() & 0x0F;
    if (pick < 30) {
      event.word0 = 0x20900000u | (channel << 16) | (d1 << 8) | d2;  // note on (or off at velocity 0)
    } else if (pick < 50) {
      event.word0 = 0x20800000u | (channel << 16) | (d1 << 8) | d2;
    } else if (pick < 65) {
      event.word0 = 0x20B00000u | (channel << 16) | (d1 << 8) | d2;
    } else if (pick < 75) {
      event.word0 = 0x20E00000u | (channel << 16) | (d1 << 8) | d2;
    } else if (pick < 80) {
      // Channel pressure carries one data byte, so d2 is left out.
      event.word0 = 0x20D00000u | (channel << 16) | (d1 << 8);
    } else if (pick < 95) {
      event.word0 = 0x10F80000u;  // clock
    } else if (pick < 98) {
      event.word0 = 0x10FE0000u;
    } else {
      // A SysEx message of four packets: start, two continues, end.
      for (std::uint32_t status : {1u, 2u, 2u, 3u}) {
        // Each packet copies the event's source and hostTime, so all four share them.
        CapturedEvent packet = event;
        // Status sits in bits 20–23 and the byte count 6 in bits 16–19; for a continue packet
        // (status 2) this gives 0x3026437E.
        packet.word0 = 0x30000000u | (status << 20) | (6u << 16) | 0x437Eu;
        packet.word1 = 0x01020304u;
        events.push_back(packet);
      }
      continue;
    }
    events.push_back(event);
  }
  // The trim can cut a trailing SysEx before its end packet.
  events.resize(count);
  return events;
}

void BM_Decode50000Mixed(benchmark::State& state) {
  const auto events = mixedEvents(50'000);
  const SharedText name("USB Keys");
  MessageDecoder decoder;
  std::vector<LogEntry> entries;
  entries.reserve(events.size());
  for (auto _ : state) {
    entries.clear();
    std::int64_t id = 0;
    for (const auto& event : events) {
      // The id, and the timestamp built from it in 1 ms steps, advance only when decode yields an
      // entry.
      if (auto entry = decoder.decode(event, id, 0.001 * static_cast<double>(id), 42, name)) {
        entries.push_back(std::move(*entry));
        ++id;
      }
    }
    benchmark::DoNotOptimize(entries.data());
    benchmark::ClobberMemory();
  }
  // Items count the input events per pass, not the entries produced.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(events.size()));
}
BENCHMARK(BM_Decode50000Mixed)->Unit(benchmark::kMicrosecond);

// The decoder alone: every entry is dropped at once, nothing is kept.
void BM_Decode50000MixedDiscarded(benchmark::State& state) {
  const auto events = mixedEvents(50'000);
  const SharedText name("USB Keys");
  MessageDecoder decoder;
  for (auto _ : state) {
    std::int64_t id = 0;
    for (const auto& event : events) {
      // Here the id advances on every event and the timestamp stays 0.
      auto entry = decoder.decode(event, id, 0.0, 42, name);
      benchmark::DoNotOptimize(entry);
      ++id;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(events.size()));
}
BENCHMARK(BM_Decode50000MixedDiscarded)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
