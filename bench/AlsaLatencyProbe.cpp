// Latency of one MIDI path between the two virmidi cards: writes a note into
// hw:0,0 (sequencer client "VirMIDI 0-0"), waits until it comes out of hw:1,0
// ("VirMIDI 1-0"), and prints p50 and p99 over the notes. With --path korvane
// the probe itself runs the engine with one pass-through route between the
// two, with --path minimal a bare read-then-send router thread; with any other path name the connection is made outside (aconnect,
// qmidiroute) and the probe only measures. Run by bench/alsa-latency.sh in the VM.
//
// With --burst N the probe measures losses instead: a sequencer client of its
// own ("Burst Sender") sends N note-ons as fast as it can, one direct write
// each, --bursts times; the router passes them to "VirMIDI 1-0", whose raw
// side the probe reads afterwards with a buffer large enough for a whole burst.
//
// Output: one line "RESULT <path> <p50 us> <p99 us> <notes> <lost>" (with
// --samples 1 also "SAMPLE <path> <us>" per note, for pooling rounds), or per burst
// "BURST <path> <burst> <sent> <send failures> <captured> <routed> <input overflows> <ms to send>"
// (captured: what the engine took in, -1 for other routers; input overflows:
// times the router's input queue overflowed and the kernel threw it away).

#include "engine/Endpoints.h"
#include "engine/MIDIEngine.h"
#include "platform/midi/alsa/AlsaMIDIServices.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The pass-through route of the engine, kept alive while the probe measures.
struct KorvaneRoute {
  korvane::midi::alsa::AlsaMIDIServices services;
  korvane::MIDIEngine engine{services};

  bool start(const std::string& sourceName) {
    korvane::EngineStartConfig config;
    config.sourceName = "Korvane Out";
    config.destinationName = "Korvane In";
    if (!std::holds_alternative<korvane::EngineStartIDs>(engine.start(config))) return false;
    std::optional<korvane::midi::ObjectRef> from, to;
    for (const auto& info : korvane::listSources(services))
      if (info.name == sourceName) from = info.ref;
    for (const auto& info : korvane::listDestinations(services))
      if (info.name == "VirMIDI 1-0") to = info.ref;
    if (!from || !to) return false;
    const std::vector<korvane::midi::ObjectRef> connect{*from};
    engine.connectSources(connect);
    korvane::CompiledRoute route;
    route.target = korvane::OutputTarget::toEndpoint(*to);
    route.types = korvane::MessageTypeSet::all();
    auto table = std::make_shared<korvane::RouteTable>();
    table->bySource[*from] = {route};
    engine.installRoutes(table, false);
    source = *from;
    return true;
  }

  // Drains the engine's inbox, counting what came from the routed source.
  void drain() {
    for (const auto& event : engine.drain().events)
      if (event.source == source) ++captured;
  }

  korvane::midi::ObjectRef source = 0;
  std::size_t captured = 0;
};

// The simplest userspace router, for scale: a blocking read then a direct
// send to the port's subscribers, on its own thread.
struct MinimalRoute {
  snd_seq_t* seq = nullptr;
  int port = -1;
  std::thread thread;
  std::atomic<std::uint64_t> overflows{0};

  bool start(const char* sourceName) {
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return false;
    snd_seq_set_client_name(seq, "Minimal Router");
    snd_seq_set_client_pool_input(seq, 2000);
    port = snd_seq_create_simple_port(seq, "route", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_READ,
                                      SND_SEQ_PORT_TYPE_APPLICATION);
    snd_seq_addr_t from{}, to{};
    if (port < 0 || snd_seq_parse_address(seq, &from, sourceName) < 0 ||
        snd_seq_parse_address(seq, &to, "Virtual Raw MIDI 1-0") < 0 || snd_seq_connect_from(seq, port, from.client, from.port) < 0 ||
        snd_seq_connect_to(seq, port, to.client, to.port) < 0)
      return false;
    thread = std::thread([this] {
      for (;;) {
        snd_seq_event_t* event = nullptr;
        const int result = snd_seq_event_input(seq, &event);
        if (result == -ENOSPC) overflows.fetch_add(1, std::memory_order_relaxed);
        if (result < 0 || !event) continue;
        if (event->type == SND_SEQ_EVENT_USR0) return;
        snd_seq_ev_set_source(event, static_cast<unsigned char>(port));
        snd_seq_ev_set_subs(event);
        snd_seq_ev_set_direct(event);
        snd_seq_event_output_direct(seq, event);
      }
    });
    return true;
  }
  ~MinimalRoute() {
    if (thread.joinable()) {
      // Wakes the blocking read with an event to itself.
      snd_seq_event_t stop;
      snd_seq_ev_clear(&stop);
      stop.type = SND_SEQ_EVENT_USR0;
      snd_seq_ev_set_source(&stop, static_cast<unsigned char>(port));
      snd_seq_ev_set_dest(&stop, static_cast<unsigned char>(snd_seq_client_id(seq)), static_cast<unsigned char>(port));
      snd_seq_ev_set_direct(&stop);
      snd_seq_event_output_direct(seq, &stop);
      thread.join();
    }
    if (seq) snd_seq_close(seq);
  }
};

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Counts complete channel-voice messages in a byte stream (running status too).
std::size_t countChannelMessages(const std::vector<std::uint8_t>& bytes) {
  std::size_t messages = 0, data = 0, needed = 0;
  for (auto byte : bytes) {
    if (byte >= 0xF8) continue;
    if (byte & 0x80) {
      needed = (byte >= 0xF0) ? 0 : ((byte & 0xE0) == 0xC0 ? 1 : 2);
      data = 0;
    } else if (needed && ++data == needed) {
      ++messages;
      data = 0;
    }
  }
  return messages;
}

// The sending program of the bursts: one port, every note one direct write.
struct BurstSender {
  snd_seq_t* seq = nullptr;
  int port = -1;

  bool open() {
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) return false;
    snd_seq_set_client_name(seq, "Burst Sender");
    port = snd_seq_create_simple_port(seq, "Burst Sender", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    return port >= 0;
  }
  // Returns the number of writes the sequencer refused.
  std::size_t send(int notes) {
    std::size_t failures = 0;
    for (int i = 0; i < notes; ++i) {
      snd_seq_event_t event;
      snd_seq_ev_clear(&event);
      snd_seq_ev_set_noteon(&event, i % 16, i % 128, 1 + i % 126);
      snd_seq_ev_set_source(&event, static_cast<unsigned char>(port));
      snd_seq_ev_set_subs(&event);
      snd_seq_ev_set_direct(&event);
      if (snd_seq_event_output_direct(seq, &event) < 0) ++failures;
    }
    return failures;
  }
  ~BurstSender() {
    if (seq) snd_seq_close(seq);
  }
};

// Reads the raw side of a virmidi card with a buffer that holds a whole burst.
struct RawReader {
  snd_rawmidi_t* in = nullptr;
  pollfd fd{};

  bool open(const char* name) {
    if (snd_rawmidi_open(&in, nullptr, name, SND_RAWMIDI_NONBLOCK) < 0) return false;
    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_params_alloca(&params);
    snd_rawmidi_params_current(in, params);
    snd_rawmidi_params_set_buffer_size(in, params, 1 << 20);
    snd_rawmidi_params(in, params);
    // A virmidi card passes events to its raw input only once a read has started it.
    std::uint8_t buffer[256];
    while (snd_rawmidi_read(in, buffer, sizeof buffer) > 0) {
    }
    snd_rawmidi_poll_descriptors(in, &fd, 1);
    return true;
  }
  // Reads until `wanted` messages arrived or nothing came for `quietMs`.
  void readUntil(std::vector<std::uint8_t>& bytes, std::size_t wanted, int quietMs) {
    std::uint8_t buffer[4096];
    while (countChannelMessages(bytes) < wanted) {
      const ssize_t n = snd_rawmidi_read(in, buffer, sizeof buffer);
      if (n > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        continue;
      }
      if (poll(&fd, 1, quietMs) <= 0) return;
    }
  }
  ~RawReader() {
    if (in) snd_rawmidi_close(in);
  }
};

int runBursts(const std::string& path, int notes, int bursts) {
  BurstSender sender;
  if (!sender.open()) {
    std::fprintf(stderr, "alsa_latency_probe: cannot open the burst sender\n");
    return 1;
  }
  std::unique_ptr<KorvaneRoute> korvane;
  std::unique_ptr<MinimalRoute> minimal;
  bool routed = false;
  if (path == "korvane") {
    korvane = std::make_unique<KorvaneRoute>();
    routed = korvane->start("Burst Sender");
  } else if (path == "minimal") {
    minimal = std::make_unique<MinimalRoute>();
    routed = minimal->start("Burst Sender");
  }
  RawReader reader;
  if (!routed || !reader.open("hw:1,0")) {
    std::fprintf(stderr, "alsa_latency_probe: could not set up the %s burst route\n", path.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let subscriptions settle
  auto overflows = [&]() -> std::uint64_t {
    return korvane ? korvane->services.inputOverflows() : minimal->overflows.load();
  };
  std::vector<std::uint8_t> bytes;
  std::size_t routedBefore = 0;
  for (int burst = 1; burst <= bursts; ++burst) {
    const std::uint64_t overflowsBefore = overflows();
    const std::size_t capturedBefore = korvane ? korvane->captured : 0;
    const auto started = Clock::now();
    const std::size_t failures = sender.send(notes);
    const double sendMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const std::size_t expected = routedBefore + static_cast<std::size_t>(notes) - failures;
    reader.readUntil(bytes, expected, 2000);
    const std::size_t routedNow = countChannelMessages(bytes);
    long long captured = -1;
    if (korvane) {
      korvane->drain();
      captured = static_cast<long long>(korvane->captured - capturedBefore);
    }
    std::printf("BURST %s %d %d %zu %lld %zu %llu %.1f\n", path.c_str(), burst, notes, failures, captured,
                routedNow - routedBefore, static_cast<unsigned long long>(overflows() - overflowsBefore), sendMs);
    std::fflush(stdout);
    routedBefore = routedNow;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = "korvane";
  int notes = 2000, warmUp = 200, burst = 0, bursts = 3, samples = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--path") == 0) path = argv[i + 1];
    else if (std::strcmp(argv[i], "--burst") == 0) burst = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--bursts") == 0) bursts = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--notes") == 0) notes = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--warm-up") == 0) warmUp = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--samples") == 0) samples = std::atoi(argv[i + 1]);
  }
  if (burst > 0) return runBursts(path, burst, bursts);

  std::unique_ptr<KorvaneRoute> korvane;
  std::unique_ptr<MinimalRoute> minimal;
  bool routed = true;
  if (path == "korvane") {
    korvane = std::make_unique<KorvaneRoute>();
    routed = korvane->start("VirMIDI 0-0");
  } else if (path == "minimal") {
    minimal = std::make_unique<MinimalRoute>();
    routed = minimal->start("Virtual Raw MIDI 0-0");
  }
  if (!routed) {
    std::fprintf(stderr, "alsa_latency_probe: could not set up the %s route\n", path.c_str());
    return 1;
  }
  // Separate opens of the two directions, so each has its own descriptor.
  snd_rawmidi_t* out = nullptr;
  snd_rawmidi_t* in = nullptr;
  if (snd_rawmidi_open(nullptr, &out, "hw:0,0", 0) < 0 || snd_rawmidi_open(&in, nullptr, "hw:1,0", SND_RAWMIDI_NONBLOCK) < 0) {
    std::fprintf(stderr, "alsa_latency_probe: cannot open hw:0,0 / hw:1,0\n");
    return 1;
  }
  // A virmidi card passes events to its raw input only once a read has started it.
  std::uint8_t buffer[256];
  while (snd_rawmidi_read(in, buffer, sizeof buffer) > 0) {
  }
  pollfd fd{};
  snd_rawmidi_poll_descriptors(in, &fd, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let subscriptions settle

  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(notes));
  int lost = 0;
  for (int i = 0; i < warmUp + notes; ++i) {
    const auto note = static_cast<std::uint8_t>(i % 128);
    const auto velocity = static_cast<std::uint8_t>(1 + i % 126);
    const std::uint8_t message[3] = {0x90, note, velocity};
    const auto sent = Clock::now();
    snd_rawmidi_write(out, message, sizeof message);
    snd_rawmidi_drain(out);
    // Running status may leave out the status byte: the note ends with its two data bytes.
    std::vector<std::uint8_t> got;
    bool arrived = false;
    const auto limit = sent + std::chrono::seconds(1);
    while (!arrived && Clock::now() < limit) {
      const ssize_t n = snd_rawmidi_read(in, buffer, sizeof buffer);
      if (n > 0) {
        got.insert(got.end(), buffer, buffer + n);
        arrived = got.size() >= 2 && got[got.size() - 2] == note && got.back() == velocity;
        continue;
      }
      poll(&fd, 1, 100);
    }
    const auto received = Clock::now();
    if (!arrived) {
      ++lost;
      continue;
    }
    if (i >= warmUp) micros.push_back(std::chrono::duration<double, std::micro>(received - sent).count());
  }
  if (samples != 0) {
    for (const double value : micros) std::printf("SAMPLE %s %.1f\n", path.c_str(), value);
  }
  std::printf("RESULT %s %.1f %.1f %zu %d\n", path.c_str(), percentile(micros, 0.5), percentile(micros, 0.99),
              micros.size(), lost);
  snd_rawmidi_close(in);
  snd_rawmidi_close(out);
  return micros.empty() ? 1 : 0;
}
