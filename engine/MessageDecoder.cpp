/*
 * Turns captured Universal MIDI Packet words into log entries and renders those entries as display
 * text. decode reads the message type from the top four bits of word0. System and channel messages
 * become entries at once, while 64-bit SysEx packets go to assembleSysEx. assembleSysEx keeps a
 * byte buffer per source across calls, so a message split over start, continue and end packets
 * comes out as one entry when its end arrives. takeSysExBuffer hands over a source's unfinished
 * bytes, and the text functions format an entry's kind, data and bytes for the log.
 */
#include "engine/MessageDecoder.h"

#include <algorithm>
#include <array>

#include "engine/TextForms.h"

namespace korvane {

namespace {

// Builds the entry in place in the result, so nothing is moved or copied.
std::optional<LogEntry> makeEntry(std::int64_t id, double time, std::int32_t sourceID, const SharedText& sourceName,
                                  MessageKind kind, std::optional<int> channel, int data1, int data2,
                                  MIDIBytes&& bytes) {
  std::optional<LogEntry> result(std::in_place);
  LogEntry& entry = *result;
  entry.id = id;
  entry.time = time;
  entry.sourceID = sourceID;
  entry.sourceName = sourceName;
  entry.kind = kind;
  entry.channel = channel;
  entry.data1 = data1;
  entry.data2 = data2;
  entry.bytes = std::move(bytes);
  return result;
}

// Only system common and real-time statuses with a data-free meaning are named; the rest, such as
// 0xF0, 0xF7 and undefined statuses, map to other.
MessageKind systemKind(std::uint8_t status) {
  switch (status) {
    case 0xF1: return MessageKind::timeCode;
    case 0xF2: return MessageKind::songPosition;
    case 0xF3: return MessageKind::songSelect;
    case 0xF6: return MessageKind::tuneRequest;
    case 0xF8: return MessageKind::clock;
    case 0xFA: return MessageKind::start;
    case 0xFB: return MessageKind::continueTransport;
    case 0xFC: return MessageKind::stop;
    case 0xFE: return MessageKind::activeSensing;
    case 0xFF: return MessageKind::reset;
    default: return MessageKind::other;
  }
}

std::string firstByteHex(const LogEntry& entry) {
  // An entry without bytes gives an empty string instead of taking a first byte that isn't there.
  if (entry.bytes.empty()) return {};
  return hexText(entry.bytes.span().first(1));
}

std::string number(long long value) { return std::to_string(value); }

// data1 is the low seven bits and data2 the high seven, centred on zero: 0/64 gives 0, 127/127
// gives 8191, 0/0 gives -8192.
int bendOf(const LogEntry& entry) { return entry.data2 * 128 + entry.data1 - 8192; }

}  // namespace

std::optional<LogEntry> MessageDecoder::decode(const CapturedEvent& event, std::int64_t id, double time,
                                               std::int32_t sourceID, const SharedText& sourceName) {
  const std::uint32_t w0 = event.word0;
  // Type sits in bits 28-31, status in bits 16-23 and the data bytes in bits 8-14 and 0-6, so
  // 0x20903C64 reads as type 2, status 0x90, 60 and 100: a note on, channel 1.
  const std::uint32_t type = w0 >> 28;
  const auto status = static_cast<std::uint8_t>((w0 >> 16) & 0xFF);
  const auto d1 = static_cast<std::uint8_t>((w0 >> 8) & 0x7F);
  const auto d2 = static_cast<std::uint8_t>(w0 & 0x7F);

  switch (type) {
    case 1: {
      const MessageKind kind = systemKind(status);
      std::size_t count = 1;
      // count is the message's length in bytes: the status, plus one data byte for quarter frame
      // and song select, or two for song position.
      if (kind == MessageKind::timeCode || kind == MessageKind::songSelect) count = 2;
      if (kind == MessageKind::songPosition) count = 3;
      return makeEntry(id, time, sourceID, sourceName, kind, std::nullopt, d1, d2, MIDIBytes::short3(status, d1, d2, count));
    }
    case 2: {
      // Channels are shown 1-based, so status 0x9F is channel 16.
      const int channel = (status & 0x0F) + 1;
      MessageKind kind = MessageKind::other;
      std::size_t count = 3;
      int data2 = d2;
      switch (status >> 4) {
        case 0x8: kind = MessageKind::noteOff; break;
        // A note on with velocity 0 is logged as a note off, and its release velocity reads 0.
        case 0x9: kind = d2 == 0 ? MessageKind::noteOff : MessageKind::noteOn; break;
        case 0xA: kind = MessageKind::polyPressure; break;
        case 0xB: kind = MessageKind::controlChange; break;
        case 0xC:
          kind = MessageKind::programChange;
          count = 2;
          // These messages have one data byte, so data2 is cleared; short3 still gets d2 but keeps
          // only two bytes.
          data2 = 0;
          break;
        case 0xD:
          kind = MessageKind::channelPressure;
          count = 2;
          data2 = 0;
          break;
        case 0xE: kind = MessageKind::pitchBend; break;
        // High nibbles outside 0x8 to 0xE land here as other, keeping three bytes.
        default: break;
      }
      return makeEntry(id, time, sourceID, sourceName, kind, channel, d1, data2, MIDIBytes::short3(status, d1, d2, count));
    }
    case 3:
      return assembleSysEx(event, id, time, sourceID, sourceName);
    // Every other message type yields no entry.
    default:
      return std::nullopt;
  }
}

std::optional<LogEntry> MessageDecoder::assembleSysEx(const CapturedEvent& event, std::int64_t id, double time,
                                                      std::int32_t sourceID, const SharedText& sourceName) {
  const std::uint32_t w0 = event.word0;
  const std::uint32_t w1 = event.word1;
  // Each packet carries up to six data bytes: the low two bytes of word0, then the four of word1,
  // high byte first.
  const std::array<std::uint8_t, 6> payload = {
      static_cast<std::uint8_t>(w0 >> 8),  static_cast<std::uint8_t>(w0),
      static_cast<std::uint8_t>(w1 >> 24), static_cast<std::uint8_t>(w1 >> 16),
      static_cast<std::uint8_t>(w1 >> 8),  static_cast<std::uint8_t>(w1)};
  // The byte count in bits 16-19 is clamped to six, so counts 7 to 15 can't read past the payload.
  const std::size_t count = std::min<std::size_t>((w0 >> 16) & 0x0F, payload.size());
  const auto data = std::span<const std::uint8_t>(payload.data(), count);
  // Bits 20-23 say whether the packet holds the whole message (0), starts it (1), continues it (2)
  // or ends it (3); any higher value is handled as an end.
  const std::uint32_t packetStatus = (w0 >> 20) & 0x0F;

  const auto complete = [&](std::vector<std::uint8_t>&& bytes) {
    return makeEntry(id, time, sourceID, sourceName, MessageKind::sysex, std::nullopt, 0, 0,
                     MIDIBytes(std::move(bytes)));
  };

  switch (packetStatus) {
    case 0: {
      std::vector<std::uint8_t> bytes;
      // Two more bytes make room for the 0xF0 and 0xF7 framing.
      bytes.reserve(count + 2);
      bytes.push_back(0xF0);
      bytes.insert(bytes.end(), data.begin(), data.end());
      bytes.push_back(0xF7);
      return complete(std::move(bytes));
    }
    case 1: {
      auto& buffer = sysexBuffers_[event.source];
      // A new start replaces whatever that source left unfinished, dropping the older bytes.
      buffer.clear();
      buffer.push_back(0xF0);
      buffer.insert(buffer.end(), data.begin(), data.end());
      return std::nullopt;
    }
    case 2: {
      const auto found = sysexBuffers_.find(event.source);
      // A continue without a start is ignored. A buffer always holds its leading 0xF0, so size() -
      // 1 counts data bytes and can't underflow. The check comes before appending, so a long
      // message can end up to six bytes past sysexBufferLimit, then stops growing but still ends.
      if (found != sysexBuffers_.end() && found->second.size() - 1 <= sysexBufferLimit) {
        found->second.insert(found->second.end(), data.begin(), data.end());
      }
      return std::nullopt;
    }
    default: {
      const auto found = sysexBuffers_.find(event.source);
      // An end without a start gives no entry.
      if (found == sysexBuffers_.end()) return std::nullopt;
      // The buffer is moved out and erased, so the source's next message starts fresh.
      std::vector<std::uint8_t> bytes = std::move(found->second);
      sysexBuffers_.erase(found);
      bytes.insert(bytes.end(), data.begin(), data.end());
      bytes.push_back(0xF7);
      return complete(std::move(bytes));
    }
  }
}

std::optional<std::vector<std::uint8_t>> MessageDecoder::takeSysExBuffer(midi::ObjectRef source) {
  const auto found = sysexBuffers_.find(source);
  if (found == sysexBuffers_.end()) return std::nullopt;
  // The leading 0xF0 is skipped, and no 0xF7 is added, so the caller gets the data bytes alone.
  std::vector<std::uint8_t> bytes(found->second.begin() + 1, found->second.end());
  sysexBuffers_.erase(found);
  return bytes;
}

// ---- entry texts ----------------------------------------------------------

std::string detailText(const LogEntry& entry, MiddleC middleC) {
  switch (entry.kind) {
    case MessageKind::noteOn:
    case MessageKind::noteOff:
    case MessageKind::polyPressure:
      return noteName(entry.data1, middleC) + "  " + number(entry.data1);
    case MessageKind::controlChange: {
      std::string text = "CC " + number(entry.data1);
      if (const auto name = controllerName(entry.data1)) {
        text += ' ';
        text += *name;
      }
      return text;
    }
    case MessageKind::programChange: return "Program " + number(entry.data1);
    case MessageKind::channelPressure: return "Channel pressure";
    case MessageKind::pitchBend: return signedText(bendOf(entry));
    case MessageKind::sysex:
      // The byte count includes the 0xF0 and 0xF7 framing.
      return sysexLabel(entry) + " \u00B7 " + number(static_cast<long long>(entry.bytes.size())) + " B";
    case MessageKind::timeCode:
      // The high nibble is the piece number and the low nibble its value: data1 0x35 reads
      // "Quarter frame 3: 5".
      return "Quarter frame " + number(entry.data1 >> 4) + ": " + number(entry.data1 & 15);
    // The 14-bit position has data2 as its high seven bits.
    case MessageKind::songPosition: return "Position " + number(entry.data2 * 128 + entry.data1);
    case MessageKind::songSelect: return "Song " + number(entry.data1);
    default: return std::string(displayName(entry.kind));
  }
}

std::string valueText(const LogEntry& entry, MiddleC middleC) {
  switch (entry.kind) {
    case MessageKind::noteOn:
    case MessageKind::noteOff:
    case MessageKind::polyPressure:
      return noteName(entry.data1, middleC);
    case MessageKind::controlChange: return "CC " + number(entry.data1);
    case MessageKind::programChange:
    case MessageKind::channelPressure:
      return number(entry.data1);
    case MessageKind::pitchBend: return signedText(bendOf(entry));
    case MessageKind::sysex: return number(static_cast<long long>(entry.bytes.size())) + " B";
    // For system messages the first byte is the status, shown in hex.
    default: return firstByteHex(entry);
  }
}

std::string titleText(const LogEntry& entry) {
  switch (entry.kind) {
    case MessageKind::noteOn:
    case MessageKind::noteOff:
    case MessageKind::polyPressure:
      return "Note " + number(entry.data1);
    case MessageKind::controlChange:
      if (const auto name = controllerName(entry.data1)) return std::string(*name);
      return "Controller " + number(entry.data1);
    case MessageKind::programChange: return "Program change";
    case MessageKind::channelPressure: return "Channel pressure";
    // Pitch bend's title gives the range its signed value is read against.
    case MessageKind::pitchBend: return "of \u00B18192";
    case MessageKind::sysex: return sysexLabel(entry);
    default: return std::string(displayName(entry.kind));
  }
}

std::optional<std::pair<std::string, int>> meter(const LogEntry& entry) {
  switch (entry.kind) {
    case MessageKind::noteOn: return std::pair<std::string, int>{"Velocity", entry.data2};
    case MessageKind::noteOff: return std::pair<std::string, int>{"Release velocity", entry.data2};
    case MessageKind::polyPressure: return std::pair<std::string, int>{"Pressure", entry.data2};
    case MessageKind::controlChange: return std::pair<std::string, int>{"Value", entry.data2};
    // Channel pressure has only one data byte, so its amount is data1.
    case MessageKind::channelPressure: return std::pair<std::string, int>{"Pressure", entry.data1};
    case MessageKind::pitchBend:
      // The 14-bit bend is cut to its top seven bits, so the centre 8192 gives 64, on the same
      // 0-127 scale as the other meters.
      return std::pair<std::string, int>{"Bend", (entry.data2 * 128 + entry.data1) >> 7};
    default: return std::nullopt;
  }
}

std::string sysexLabel(const LogEntry& entry) {
  const auto bytes = entry.bytes.span();
  // bytes[0] is 0xF0 and bytes[1] the ID; fewer than three bytes gives the plain label.
  if (bytes.size() < 3) return "SysEx";
  const std::uint8_t id = bytes[1];
  switch (id) {
    case 0x00: {
      // An ID beginning with 0x00 spans three bytes, shown as far as the entry holds them.
      const std::size_t end = std::min<std::size_t>(bytes.size(), 4);
      return "Manufacturer " + hexText(bytes.subspan(1, end - 1));
    }
    case 0x7D: return "Non-commercial";
    case 0x7E: return "Universal non-realtime";
    case 0x7F: return "Universal realtime";
    default: return "Manufacturer " + hexText(bytes.subspan(1, 1));
  }
}

std::string routedToText(const LogEntry& entry) {
  // Output names are joined by commas; no routes give an empty string.
  std::string text;
  for (std::size_t i = 0; i < entry.routedTo.size(); ++i) {
    if (i > 0) text += ", ";
    text += entry.routedTo[i].output.str();
  }
  return text;
}

}  // namespace korvane
