#pragma once
// Pure conversions between ALSA sequencer events and MIDI 1.0 Universal MIDI
// Packet words (group 0). libasound2 1.2.8 has no UMP API, so the layer does
// this itself; nothing here touches a sequencer handle.

#include <alsa/asoundlib.h>

#include "platform/midi/UniversalPacket.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::midi::alsa {

using midi::umpWordCount;

// A channel-voice (type 2) or system (type 1) word from status and data bytes.
constexpr std::uint32_t channelVoiceWord(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  return 0x20000000u | (std::uint32_t{status} << 16) | (std::uint32_t{data1 & 0x7Fu} << 8) | (data2 & 0x7Fu);
}
constexpr std::uint32_t systemWord(std::uint8_t status, std::uint8_t data1 = 0, std::uint8_t data2 = 0) {
  return 0x10000000u | (std::uint32_t{status} << 16) | (std::uint32_t{data1 & 0x7Fu} << 8) | (data2 & 0x7Fu);
}

// The words of a non-SysEx event: 0 words when the event carries no MIDI 1.0
// message we convert (announcements, SysEx, queue control, ...); at most 2
// (a 14-bit controller becomes two CCs).
struct ConvertedWords {
  std::array<std::uint32_t, 4> words{};  // one-word messages, in order
  std::size_t count = 0;
};
ConvertedWords wordsFromEvent(const snd_seq_event_t& event);

// Re-packs the byte stream of SysEx events from one source into 7-bit SysEx
// packets (UMP type 3, 2 words each) with complete/start/continue/end status.
// Hardware delivers a long message in chunks of at most 256 bytes; the packer
// keeps up to 6 pending bytes between chunks so a packet's status is known
// only once the byte after it is seen. System realtime bytes inside the
// stream pass through as type-1 words without closing the message.
class SysExPacker {
 public:
  // Called for each finished message: 1 word (realtime) or 2 words (SysEx).
  template <class Sink>
  void feed(std::span<const std::uint8_t> bytes, Sink&& sink) {
    for (const std::uint8_t byte : bytes) {
      if (isRealtimeStatus(byte)) {
        const std::uint32_t word = systemWord(byte);
        sink(std::span<const std::uint32_t>(&word, 1));
      } else if (byte == 0xF0) {
        if (open_) finish(sink);  // an unterminated message ends where the next begins
        open_ = true;
        started_ = false;
        pendingCount_ = 0;
      } else if (byte == 0xF7) {
        if (open_) finish(sink);
      } else if (byte & 0x80) {
        if (open_) finish(sink);  // any other status byte ends the message; the byte itself is dropped
      } else if (open_) {
        if (pendingCount_ == pending_.size()) emit(started_ ? continueStatus : startStatus, sink);
        pending_[pendingCount_++] = byte;
      }
    }
  }

  // Closes an open message (for example before a non-SysEx event from the same source).
  template <class Sink>
  void close(Sink&& sink) {
    if (open_) finish(sink);
  }

  bool open() const { return open_; }

  static constexpr std::uint8_t completeStatus = 0, startStatus = 1, continueStatus = 2, endStatus = 3;

 private:
  template <class Sink>
  void finish(Sink& sink) {
    emit(started_ ? endStatus : completeStatus, sink);
    open_ = false;
    started_ = false;
  }
  template <class Sink>
  void emit(std::uint8_t status, Sink& sink) {
    std::array<std::uint8_t, 6> data{};
    for (std::size_t i = 0; i < pendingCount_; ++i) data[i] = pending_[i];
    const std::array<std::uint32_t, 2> words{
        0x30000000u | (std::uint32_t{status} << 20) | (std::uint32_t(pendingCount_) << 16) |
            (std::uint32_t{data[0]} << 8) | data[1],
        (std::uint32_t{data[2]} << 24) | (std::uint32_t{data[3]} << 16) | (std::uint32_t{data[4]} << 8) | data[5]};
    sink(std::span<const std::uint32_t>(words));
    pendingCount_ = 0;
    started_ = true;
  }

  std::array<std::uint8_t, 6> pending_{};
  std::size_t pendingCount_ = 0;
  bool open_ = false;
  bool started_ = false;
};

// Turns UMP words (MIDI 1.0, any group) back into sequencer events. SysEx
// packets are reassembled into one SND_SEQ_EVENT_SYSEX per message, or per
// `maxSysExChunk` bytes when longer, or per the part of a message the words
// hold (a message split over several lists goes out in pieces, in order).
// Events are handed to `sink(snd_seq_event_t&)` with only type, data and
// flags filled in; the caller sets source, destination and direct delivery.
// Returns false when the words hold a malformed or unsupported message (it is
// skipped; the rest is still converted).
class EventsFromWords {
 public:
  static constexpr std::size_t maxSysExChunk = 4096;

  template <class Sink>
  bool convert(std::span<const std::uint32_t> words, Sink&& sink) {
    bool allConverted = true;
    std::size_t i = 0;
    while (i < words.size()) {
      const std::size_t size = umpWordCount(words[i]);
      if (i + size > words.size()) {
        flushSysEx(sink);  // the converter serves every destination: leave nothing for the next call
        return false;
      }
      const auto message = words.subspan(i, size);
      i += size;
      const std::uint32_t type = message[0] >> 28;
      if (type == 3) {
        if (!addSysEx(message, sink)) allConverted = false;
        continue;
      }
      flushSysEx(sink);
      snd_seq_event_t event;
      if (eventFromWord(message[0], event)) {
        sink(event);
      } else {
        allConverted = false;
      }
    }
    flushSysEx(sink);
    return allConverted;
  }

  // One non-SysEx message word to an event; false when it has no event form.
  static bool eventFromWord(std::uint32_t word, snd_seq_event_t& event);

 private:
  template <class Sink>
  bool addSysEx(std::span<const std::uint32_t> message, Sink& sink) {
    const std::uint32_t status = (message[0] >> 20) & 0xF;
    const std::size_t count = std::min<std::size_t>((message[0] >> 16) & 0xF, 6);
    const std::array<std::uint8_t, 6> data{
        std::uint8_t(message[0] >> 8), std::uint8_t(message[0]),       std::uint8_t(message[1] >> 24),
        std::uint8_t(message[1] >> 16), std::uint8_t(message[1] >> 8), std::uint8_t(message[1])};
    if (status > 3) return false;
    if (status == 0 || status == 1) {
      flushSysEx(sink);
      push(0xF0, sink);
    }
    for (std::size_t k = 0; k < count; ++k) push(data[k] & 0x7F, sink);
    if (status == 0 || status == 3) {
      push(0xF7, sink);
      flushSysEx(sink);
    }
    return true;
  }
  template <class Sink>
  void push(std::uint8_t byte, Sink& sink) {
    if (sysexLength_ == sysex_.size()) flushSysEx(sink);
    sysex_[sysexLength_++] = byte;
  }
  template <class Sink>
  void flushSysEx(Sink& sink) {
    if (sysexLength_ == 0) return;
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_sysex(&event, static_cast<unsigned>(sysexLength_), sysex_.data());
    sink(event);
    sysexLength_ = 0;
  }

  std::array<std::uint8_t, maxSysExChunk> sysex_{};
  std::size_t sysexLength_ = 0;
};

}  // namespace korvane::midi::alsa
