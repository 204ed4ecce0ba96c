#pragma once
// Message decoding and log-entry texts (Part 1.104): one captured event
// becomes one LogEntry; 7-bit SysEx packets are collected per source until
// their message is complete. The text forms of an entry are computed on
// demand. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/LogEntry.h"
#include "engine/MIDIEngine.h"
#include "engine/MessageModel.h"
#include "platform/midi/MIDIServices.h"

namespace korvane {

class MessageDecoder {
 public:
  // A buffer that has passed this many bytes stops growing (it can reach 65,541).
  static constexpr std::size_t sysexBufferLimit = 65'535;

  // Types 1 (system), 2 (MIDI 1.0 channel voice) and 3 (7-bit SysEx); none
  // for other types and for SysEx packets that do not complete a message.
  // An ordinary (type 1 or 2) message allocates nothing: its bytes are
  // inline and the source name is shared.
  std::optional<LogEntry> decode(const CapturedEvent& event, std::int64_t id, double time, std::int32_t sourceID,
                                 const SharedText& sourceName);

  // The type-3 part of `decode`.
  std::optional<LogEntry> assembleSysEx(const CapturedEvent& event, std::int64_t id, double time,
                                        std::int32_t sourceID, const SharedText& sourceName);

  // Removes the source's unfinished buffer and returns the bytes collected so far.
  std::optional<std::vector<std::uint8_t>> takeSysExBuffer(midi::ObjectRef source);

  // How many sources have an unfinished message.
  std::size_t pendingSysExCount() const { return sysexBuffers_.size(); }

 private:
  // Per source: F0 followed by the bytes collected so far (the framing byte is
  // stored in front so a completed buffer becomes the entry's bytes without a copy).
  std::unordered_map<midi::ObjectRef, std::vector<std::uint8_t>> sysexBuffers_;
};

// Text forms of an entry (Part 1.104), for the log table, inspector, mini
// monitor, text filter and CSV export.
std::string detailText(const LogEntry& entry, MiddleC middleC);
std::string valueText(const LogEntry& entry, MiddleC middleC);
std::string titleText(const LogEntry& entry);
// (label, value 0 to 127) for the value meter; none for kinds without one.
std::optional<std::pair<std::string, int>> meter(const LogEntry& entry);
// Origin of a SysEx message from its ID byte: "Universal realtime", "Manufacturer 43", ...
std::string sysexLabel(const LogEntry& entry);
// The outputs of the route hits, joined with ", ".
std::string routedToText(const LogEntry& entry);

}  // namespace korvane
