// Latency of one MIDI path between the two virmidi cards: writes a note into
// hw:0,0 (sequencer client "VirMIDI 0-0"), waits until it comes out of hw:1,0
// ("VirMIDI 1-0"), and prints p50 and p99 over the notes. With --path korvane
// the probe itself runs the engine with one pass-through route between the
// two, with --path minimal a bare read-then-send router thread; with any other path name the connection is made outside (aconnect,
// qmidiroute) and the probe only measures. Run by bench/alsa-latency.sh in the VM.
//
// Output: one line "RESULT <path> <p50 us> <p99 us> <notes> <lost>".

#include "engine/Endpoints.h"
#include "engine/MIDIEngine.h"
#include "platform/midi/alsa/AlsaMIDIServices.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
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

  bool start() {
    korvane::EngineStartConfig config;
    config.sourceName = "Korvane Out";
    config.destinationName = "Korvane In";
    if (!std::holds_alternative<korvane::EngineStartIDs>(engine.start(config))) return false;
    std::optional<korvane::midi::ObjectRef> from, to;
    for (const auto& info : korvane::listSources(services))
      if (info.name == "VirMIDI 0-0") from = info.ref;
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
    return true;
  }
};

// The simplest userspace router, for scale: a blocking read then a direct
// send to the port's subscribers, on its own thread.
struct MinimalRoute {
  snd_seq_t* seq = nullptr;
  int port = -1;
  std::thread thread;

  bool start() {
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return false;
    snd_seq_set_client_name(seq, "Minimal Router");
    snd_seq_set_client_pool_input(seq, 2000);
    port = snd_seq_create_simple_port(seq, "route", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_READ,
                                      SND_SEQ_PORT_TYPE_APPLICATION);
    snd_seq_addr_t from{}, to{};
    if (port < 0 || snd_seq_parse_address(seq, &from, "Virtual Raw MIDI 0-0") < 0 ||
        snd_seq_parse_address(seq, &to, "Virtual Raw MIDI 1-0") < 0 || snd_seq_connect_from(seq, port, from.client, from.port) < 0 ||
        snd_seq_connect_to(seq, port, to.client, to.port) < 0)
      return false;
    thread = std::thread([this] {
      for (;;) {
        snd_seq_event_t* event = nullptr;
        if (snd_seq_event_input(seq, &event) < 0 || !event) continue;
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

}  // namespace

int main(int argc, char** argv) {
  std::string path = "korvane";
  int notes = 2000, warmUp = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--path") == 0) path = argv[i + 1];
    else if (std::strcmp(argv[i], "--notes") == 0) notes = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--warm-up") == 0) warmUp = std::atoi(argv[i + 1]);
  }

  std::unique_ptr<KorvaneRoute> korvane;
  std::unique_ptr<MinimalRoute> minimal;
  bool routed = true;
  if (path == "korvane") {
    korvane = std::make_unique<KorvaneRoute>();
    routed = korvane->start();
  } else if (path == "minimal") {
    minimal = std::make_unique<MinimalRoute>();
    routed = minimal->start();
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
  std::printf("RESULT %s %.1f %.1f %zu %d\n", path.c_str(), percentile(micros, 0.5), percentile(micros, 0.99),
              micros.size(), lost);
  snd_rawmidi_close(in);
  snd_rawmidi_close(out);
  return micros.empty() ? 1 : 0;
}
