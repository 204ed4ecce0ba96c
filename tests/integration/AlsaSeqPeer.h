#pragma once
// Helpers for the real-sequencer tests: another program's sequencer client
// (a separate snd_seq_t in this process) and the raw MIDI side of a virmidi card.

#include <alsa/asoundlib.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace korvane::alsatest {

inline bool sequencerPresent() { return access("/dev/snd/seq", F_OK) == 0; }

// A sequencer client of "another program" with one port.
class Peer {
 public:
  Peer(const char* name, unsigned caps) {
    if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return;
    snd_seq_set_client_name(seq_, name);
    snd_seq_set_client_pool_input(seq_, 2000);
    client = snd_seq_client_id(seq_);
    port = snd_seq_create_simple_port(seq_, name, caps, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  }
  ~Peer() {
    if (seq_) snd_seq_close(seq_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  snd_seq_t* seq() const { return seq_; }
  bool address(const char* name, snd_seq_addr_t& addr) const { return snd_seq_parse_address(seq_, &addr, name) == 0; }

  // Sends to `dest`, or to the port's subscribers when dest.client is SND_SEQ_ADDRESS_SUBSCRIBERS.
  int send(snd_seq_event_t event, snd_seq_addr_t dest) {
    snd_seq_ev_set_source(&event, static_cast<unsigned char>(port));
    if (dest.client == SND_SEQ_ADDRESS_SUBSCRIBERS) snd_seq_ev_set_subs(&event);
    else snd_seq_ev_set_dest(&event, dest.client, dest.port);
    snd_seq_ev_set_direct(&event);
    return snd_seq_event_output_direct(seq_, &event);
  }

  // Reads events until `count` arrived or the time runs out.
  std::vector<snd_seq_event_t> read(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<snd_seq_event_t> events;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (events.size() < count && std::chrono::steady_clock::now() < end) {
      snd_seq_event_t* event = nullptr;
      const int result = snd_seq_event_input(seq_, &event);
      if (result == -EAGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (result < 0 || !event) continue;
      if (event->type >= SND_SEQ_EVENT_CLIENT_START && event->type <= SND_SEQ_EVENT_PORT_UNSUBSCRIBED) continue;
      events.push_back(*event);
    }
    return events;
  }

  int client = -1;
  int port = -1;

 private:
  snd_seq_t* seq_ = nullptr;
};

// The raw MIDI device of a virmidi card ("hw:N,0"), with a large buffer so a
// slow reader loses nothing.
class RawMidi {
 public:
  explicit RawMidi(int card) {
    const std::string name = "hw:" + std::to_string(card) + ",0";
    if (snd_rawmidi_open(&in_, &out_, name.c_str(), SND_RAWMIDI_NONBLOCK) < 0) return;
    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_params_alloca(&params);
    snd_rawmidi_params_current(in_, params);
    snd_rawmidi_params_set_buffer_size(in_, params, 1 << 20);
    snd_rawmidi_params(in_, params);
    // A virmidi card delivers to its raw input only once a read has started
    // it (poll alone does not).
    std::uint8_t none = 0;
    snd_rawmidi_read(in_, &none, 1);
  }
  ~RawMidi() {
    if (in_) snd_rawmidi_close(in_);
    if (out_) snd_rawmidi_close(out_);
  }
  RawMidi(const RawMidi&) = delete;
  RawMidi& operator=(const RawMidi&) = delete;

  bool ok() const { return in_ && out_; }
  void write(const std::vector<std::uint8_t>& bytes) {
    // Input and output share one non-blocking descriptor: retry until written.
    std::size_t done = 0;
    for (int tries = 0; done < bytes.size() && tries < 10000; ++tries) {
      const ssize_t n = snd_rawmidi_write(out_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    snd_rawmidi_drain(out_);
  }
  // Reads what is there now, waiting up to `wait` for the first byte.
  std::size_t readAvailable(std::vector<std::uint8_t>& into, int waitMs) {
    std::uint8_t first[4096];
    const ssize_t already = snd_rawmidi_read(in_, first, sizeof first);
    if (already > 0) {
      into.insert(into.end(), first, first + already);
      return static_cast<std::size_t>(already) + readAvailable(into, 0);
    }
    pollfd fd{};
    snd_rawmidi_poll_descriptors(in_, &fd, 1);
    if (poll(&fd, 1, waitMs) <= 0) return 0;
    std::uint8_t buffer[4096];
    std::size_t total = 0;
    for (;;) {
      const ssize_t n = snd_rawmidi_read(in_, buffer, sizeof buffer);
      if (n <= 0) break;
      into.insert(into.end(), buffer, buffer + n);
      total += static_cast<std::size_t>(n);
    }
    return total;
  }
  std::vector<std::uint8_t> readUntil(std::size_t count, std::chrono::milliseconds limit) {
    std::vector<std::uint8_t> bytes;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (bytes.size() < count && std::chrono::steady_clock::now() < end) readAvailable(bytes, 20);
    return bytes;
  }

 private:
  snd_rawmidi_t* in_ = nullptr;
  snd_rawmidi_t* out_ = nullptr;
};

}  // namespace korvane::alsatest
