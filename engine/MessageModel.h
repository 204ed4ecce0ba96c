/*
 * Defines the message kinds and the seven groups they fall into, and turns raw integers back into
 * them with range checks. A set of groups is a bit mask in which group n is bit 1 << n. groupOf
 * links the two enumerations, so a MessageTypeSet can also answer for a single kind through
 * passes. MiddleC names the two octave-numbering settings and converts them to and from their
 * text.
 */
#pragma once
// The vocabulary of MIDI messages: kinds, groups, the set of groups a route
// passes, and middle-C naming. Pure data, callable from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/midi/UniversalPacket.h"

namespace korvane {

// The order of the enumerators matters: raw values index kindNames in TextForms.cpp and
// channelGroups in groupOf. messageKindCount must equal the number of enumerators, which is 19,
// from noteOn = 0 through other = 18.
enum class MessageKind : std::uint8_t {
  noteOn = 0,
  noteOff,
  polyPressure,
  controlChange,
  programChange,
  channelPressure,
  pitchBend,
  sysex,
  timeCode,
  songPosition,
  songSelect,
  tuneRequest,
  clock,
  start,
  continueTransport,
  stop,
  activeSensing,
  reset,
  other,
};
inline constexpr int messageKindCount = 19;

enum class MessageGroup : int {
  notes = 0,
  control = 1,
  pitchBend = 2,
  aftertouch = 3,
  program = 4,
  sysex = 5,
  system = 6,
};
inline constexpr int messageGroupCount = 7;

inline constexpr std::array<MessageKind, messageKindCount> allMessageKinds = {
    MessageKind::noteOn,        MessageKind::noteOff,       MessageKind::polyPressure,
    MessageKind::controlChange, MessageKind::programChange, MessageKind::channelPressure,
    MessageKind::pitchBend,     MessageKind::sysex,         MessageKind::timeCode,
    MessageKind::songPosition,  MessageKind::songSelect,    MessageKind::tuneRequest,
    MessageKind::clock,         MessageKind::start,         MessageKind::continueTransport,
    MessageKind::stop,          MessageKind::activeSensing, MessageKind::reset,
    MessageKind::other};

inline constexpr std::array<MessageGroup, messageGroupCount> allMessageGroups = {
    MessageGroup::notes,      MessageGroup::control, MessageGroup::pitchBend, MessageGroup::aftertouch,
    MessageGroup::program,    MessageGroup::sysex,   MessageGroup::system};

// The range check keeps the cast from making a value that has no enumerator: 18 gives other, while
// 19 and -1 give none.
constexpr std::optional<MessageKind> messageKindFromRaw(int raw) {
  if (raw < 0 || raw >= messageKindCount) return std::nullopt;
  return static_cast<MessageKind>(raw);
}

constexpr std::optional<MessageGroup> messageGroupFromRaw(int raw) {
  if (raw < 0 || raw >= messageGroupCount) return std::nullopt;
  return static_cast<MessageGroup>(raw);
}

constexpr MessageGroup groupOf(MessageKind kind) {
  // Indexed by the first eight kind values, noteOn through sysex. polyPressure and channelPressure
  // both map to aftertouch. Every kind from timeCode (8) to other (18) falls past the table and
  // becomes system.
  constexpr std::array<MessageGroup, 8> channelGroups = {
      MessageGroup::notes,   MessageGroup::notes,      MessageGroup::aftertouch, MessageGroup::control,
      MessageGroup::program, MessageGroup::aftertouch, MessageGroup::pitchBend,  MessageGroup::sysex};
  const auto raw = static_cast<std::size_t>(kind);
  return raw < channelGroups.size() ? channelGroups[raw] : MessageGroup::system;
}

constexpr std::uint8_t typeBit(MessageGroup group) {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(group));
}

// A set of message groups, stored as its 8-bit mask.
struct MessageTypeSet {
  std::uint8_t rawValue = 0;

  static constexpr MessageTypeSet of(std::initializer_list<MessageGroup> groups) {
    MessageTypeSet set;
    for (auto group : groups) set.insert(group);
    return set;
  }
  // 31 sets bits 0 to 4, which are notes, control, pitchBend, aftertouch and program; it leaves
  // out sysex and system. 127 sets all seven group bits.
  static constexpr MessageTypeSet defaultRoute() { return {31}; }
  static constexpr MessageTypeSet all() { return {127}; }

  constexpr bool contains(MessageGroup group) const { return (rawValue & typeBit(group)) != 0; }
  constexpr bool passes(MessageKind kind) const { return contains(groupOf(kind)); }
  // The casts back to 8 bits are needed because | and ~ promote to int. In remove, ~typeBit turns
  // on every other bit in int, so the truncated AND clears only that group's bit.
  constexpr void insert(MessageGroup group) { rawValue = static_cast<std::uint8_t>(rawValue | typeBit(group)); }
  constexpr void remove(MessageGroup group) {
    rawValue = static_cast<std::uint8_t>(rawValue & ~typeBit(group));
  }
  constexpr bool empty() const { return rawValue == 0; }
  friend constexpr bool operator==(MessageTypeSet, MessageTypeSet) = default;
};

enum class MiddleC { c3, c4 };

constexpr std::string_view rawValue(MiddleC middleC) { return middleC == MiddleC::c3 ? "C3" : "C4"; }
// Matches exactly and is case-sensitive, so it round-trips rawValue; "c4" or " C4" give none.
constexpr std::optional<MiddleC> middleCFromRaw(std::string_view text) {
  if (text == "C3") return MiddleC::c3;
  if (text == "C4") return MiddleC::c4;
  return std::nullopt;
}

}  // namespace korvane

namespace korvane {

using midi::umpWordCount;

}  // namespace korvane
