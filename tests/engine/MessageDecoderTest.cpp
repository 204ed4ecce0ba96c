/*
 * Tests that MessageDecoder turns captured two-word packets into log entries, and that the text
 * helpers render those entries as strings. The helpers below pack type, group, status and data
 * fields into word0 and word1 and wrap them in a CapturedEvent. Type-1 and type-2 packets decode
 * straight to an entry; type-3 packets build per-source SysEx buffers across start, continue and
 * end packets; every other type yields nothing. Decoders keep their buffers between calls, so each
 * test makes its own decoder. The text tests build entries by hand and check the detail, value,
 * title and meter strings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/MessageDecoder.h"
#include "engine/TextForms.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs one word as type nibble, group nibble, status byte and two data bytes; for example word(2,
// 0x90, 60, 100) is 0x20000000 | 0x900000 | 0x3C00 | 0x64 = 0x20903C64. Fields are not masked, so
// an argument wider than its field spills into the neighbouring one.
std::uint32_t word(std::uint32_t type, std::uint32_t status, std::uint32_t d1 = 0, std::uint32_t d2 = 0,
                   std::uint32_t group = 0) {
  return (type << 28) | (group << 24) | (status << 16) | (d1 << 8) | d2;
}

// Fixes hostTime and batch, which no test checks. The default source of 7 is the key that the
// takeSysExBuffer(7) calls below rely on.
CapturedEvent event(std::uint32_t w0, std::uint32_t w1 = 0, midi::ObjectRef source = 7) {
  CapturedEvent e;
  e.hostTime = 1234;
  e.source = source;
  e.word0 = w0;
  e.word1 = w1;
  e.batch = 1;
  return e;
}

// A 7-bit SysEx packet: status (0 complete, 1 start, 2 continue, 3 end), byte
// count field and up to six payload bytes.
CapturedEvent sysexPacket(std::uint32_t status, std::uint32_t count, const Bytes& payload,
                          midi::ObjectRef source = 7, std::uint32_t group = 0) {
  // Missing payload bytes stay zero, and bytes past the sixth are ignored.
  std::array<std::uint32_t, 6> b{};
  for (std::size_t i = 0; i < payload.size() && i < 6; ++i) b[i] = payload[i];
  // The status nibble sits at bit 20 and the byte-count nibble at bit 16, ahead of the first two
  // payload bytes. The count is written independently of the payload, so tests can claim more or
  // fewer bytes than they supply; it is masked to four bits, so 15 is the largest count.
  const std::uint32_t w0 = (3u << 28) | (group << 24) | (status << 20) | ((count & 0xF) << 16) | (b[0] << 8) | b[1];
  // The second word carries payload bytes three to six, most significant first.
  const std::uint32_t w1 = (b[2] << 24) | (b[3] << 16) | (b[4] << 8) | b[5];
  return event(w0, w1, source);
}

// Takes the count field from the payload size and uses group 0.
CapturedEvent sysexPacket(std::uint32_t status, const Bytes& payload, midi::ObjectRef source = 7) {
  return sysexPacket(status, static_cast<std::uint32_t>(payload.size()), payload, source);
}

// Fixed caller fields (id 42, time 1.5, source id -99, name "USB Keys") that the first decode test
// expects to be copied into the entry unchanged.
std::optional<LogEntry> decodeOne(MessageDecoder& decoder, const CapturedEvent& e) {
  return decoder.decode(e, 42, 1.5, -99, SharedText("USB Keys"));
}

// Builds an entry without the decoder, so text tests can set kind, data and bytes directly.
// Channel is absent by default, as it is for system and SysEx entries.
LogEntry entryOf(MessageKind kind, int data1, int data2, Bytes bytes = {}, std::optional<int> channel = std::nullopt) {
  LogEntry entry;
  entry.kind = kind;
  entry.data1 = data1;
  entry.data2 = data2;
  entry.channel = channel;
  entry.bytes = MIDIBytes(std::move(bytes));
  return entry;
}

// short3 takes a status, two data bytes and a count, and keeps the first count bytes. A count of 0
// gives an empty result, and any count above 3 keeps all three bytes.
TEST(MIDIBytes, Short3KeepsOnlyTheCountedBytes) {
  EXPECT_EQ(MIDIBytes::short3(0xC5, 7, 99, 2), (MIDIBytes{0xC5, 7}));
  EXPECT_EQ(MIDIBytes::short3(0xF8, 1, 2, 1).toVector(), Bytes{0xF8});
  EXPECT_EQ(MIDIBytes::short3(0x90, 60, 100, 3).toVector(), (Bytes{0x90, 60, 100}));
  EXPECT_TRUE(MIDIBytes::short3(1, 2, 3, 0).empty());
  EXPECT_EQ(MIDIBytes::short3(1, 2, 3, 9).size(), 3u);
}

// ---- decode: the caller's fields -------------------------------------------

TEST(MessageDecoder, EntryCarriesTheCallersFieldsAndNoRouteHits) {
  MessageDecoder decoder;
  const auto entry = decodeOne(decoder, event(word(2, 0x90, 60, 100)));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->id, 42);
  EXPECT_EQ(entry->time, 1.5);
  EXPECT_EQ(entry->sourceID, -99);
  EXPECT_EQ(entry->sourceName.str(), "USB Keys");
  // The decoder itself leaves the route list empty.
  EXPECT_TRUE(entry->routedTo.empty());
}

// Comparing the addresses returned by str() shows that both entries and the caller's SharedText
// point at the same string storage.
TEST(MessageDecoder, SourceNameIsSharedNotCopied) {
  MessageDecoder decoder;
  const SharedText name("Shared");
  const auto a = decoder.decode(event(word(1, 0xF8)), 0, 0, 1, name);
  const auto b = decoder.decode(event(word(2, 0x90, 1, 2)), 1, 0, 1, name);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(&a->sourceName.str(), &name.str());
  EXPECT_EQ(&b->sourceName.str(), &name.str());
}

// ---- decode: type 1 --------------------------------------------------------

TEST(MessageDecoder, SystemMessages) {
  struct Case {
    std::uint8_t status;
    MessageKind kind;
    Bytes bytes;  // with d1 = 0x15, d2 = 0x2A
  };
  // Byte length follows the status: F1 and F3 keep one data byte, F2 keeps two, and the rest keep
  // none. Undefined statuses, F0, and the non-system 0x90 and 0x00 become kind other with only the
  // status byte. data1 and data2 always carry the word's data bytes, even when the byte list
  // leaves them out.
  const std::vector<Case> cases = {
      {0xF1, MessageKind::timeCode, {0xF1, 0x15}},
      {0xF2, MessageKind::songPosition, {0xF2, 0x15, 0x2A}},
      {0xF3, MessageKind::songSelect, {0xF3, 0x15}},
      {0xF6, MessageKind::tuneRequest, {0xF6}},
      {0xF8, MessageKind::clock, {0xF8}},
      {0xFA, MessageKind::start, {0xFA}},
      {0xFB, MessageKind::continueTransport, {0xFB}},
      {0xFC, MessageKind::stop, {0xFC}},
      {0xFE, MessageKind::activeSensing, {0xFE}},
      {0xFF, MessageKind::reset, {0xFF}},
      {0xF4, MessageKind::other, {0xF4}},
      {0xF5, MessageKind::other, {0xF5}},
      {0xF7, MessageKind::other, {0xF7}},
      {0xF9, MessageKind::other, {0xF9}},
      {0xFD, MessageKind::other, {0xFD}},
      {0xF0, MessageKind::other, {0xF0}},
      {0x90, MessageKind::other, {0x90}},
      {0x00, MessageKind::other, {0x00}},
  };
  MessageDecoder decoder;
  for (const auto& c : cases) {
    const auto entry = decodeOne(decoder, event(word(1, c.status, 0x15, 0x2A)));
    ASSERT_TRUE(entry) << int(c.status);
    EXPECT_EQ(entry->kind, c.kind) << int(c.status);
    // A type-1 packet never yields a channel, whatever its status.
    EXPECT_EQ(entry->channel, std::nullopt) << int(c.status);
    EXPECT_EQ(entry->data1, 0x15) << int(c.status);
    EXPECT_EQ(entry->data2, 0x2A) << int(c.status);
    EXPECT_EQ(entry->bytes.toVector(), c.bytes) << int(c.status);
  }
}

TEST(MessageDecoder, ClockHasOneByteAndNoChannel) {
  MessageDecoder decoder;
  const auto entry = decodeOne(decoder, event(word(1, 0xF8)));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bytes.toVector(), Bytes{0xF8});
  EXPECT_FALSE(entry->channel);
  // For a system message the value text is the status byte as two hex digits.
  EXPECT_EQ(valueText(*entry, MiddleC::c4), "F8");
}

// Group 0xB has no effect on the result. Data bytes 0xFF and 0xC0 are masked to seven bits, giving
// 0x7F and 0x40, and the channel is the status low nibble plus one: 0x93 gives 4.
TEST(MessageDecoder, GroupNibbleIsIgnoredAndDataLoseTheirTopBit) {
  MessageDecoder decoder;
  const auto entry = decodeOne(decoder, event(word(2, 0x93, 0xFF, 0xC0, /*group*/ 0xB)));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->kind, MessageKind::noteOn);
  EXPECT_EQ(entry->channel, 4);
  EXPECT_EQ(entry->data1, 0x7F);
  EXPECT_EQ(entry->data2, 0x40);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0x93, 0x7F, 0x40}));
}

// ---- decode: type 2 --------------------------------------------------------

TEST(MessageDecoder, ChannelVoiceMessages) {
  // data2 is listed separately from d2 because program change and channel pressure expect data2 to
  // be 0, even though the word carries a second data byte.
  struct Case {
    std::uint8_t status;
    int d1;
    int d2;
    MessageKind kind;
    int channel;
    Bytes bytes;
    int data2;
  };
  // Note-on 0x90 with velocity 0 is reported as noteOff but keeps the 0x90 status byte. Statuses
  // below 0x80, and 0xF8, become other, yet still get a channel from the low nibble plus one (0x05
  // gives 6, 0xF8 gives 9) and all three bytes.
  const std::vector<Case> cases = {
      {0x80, 60, 64, MessageKind::noteOff, 1, {0x80, 60, 64}, 64},
      {0x90, 60, 100, MessageKind::noteOn, 1, {0x90, 60, 100}, 100},
      {0x90, 0x3C, 0, MessageKind::noteOff, 1, {0x90, 0x3C, 0x00}, 0},
      {0x9F, 1, 1, MessageKind::noteOn, 16, {0x9F, 1, 1}, 1},
      {0xA2, 60, 33, MessageKind::polyPressure, 3, {0xA2, 60, 33}, 33},
      {0xB0, 7, 100, MessageKind::controlChange, 1, {0xB0, 7, 100}, 100},
      {0xC5, 7, 99, MessageKind::programChange, 6, {0xC5, 7}, 0},
      {0xDA, 90, 12, MessageKind::channelPressure, 11, {0xDA, 90}, 0},
      {0xE0, 0, 64, MessageKind::pitchBend, 1, {0xE0, 0, 64}, 64},
      {0x05, 1, 2, MessageKind::other, 6, {0x05, 1, 2}, 2},
      {0x7F, 1, 2, MessageKind::other, 16, {0x7F, 1, 2}, 2},
      {0xF8, 1, 2, MessageKind::other, 9, {0xF8, 1, 2}, 2},
  };
  MessageDecoder decoder;
  for (const auto& c : cases) {
    const auto entry = decodeOne(decoder, event(word(2, c.status, static_cast<std::uint32_t>(c.d1),
                                                     static_cast<std::uint32_t>(c.d2))));
    ASSERT_TRUE(entry) << int(c.status);
    EXPECT_EQ(entry->kind, c.kind) << int(c.status);
    EXPECT_EQ(entry->channel, c.channel) << int(c.status);
    EXPECT_EQ(entry->data1, c.d1) << int(c.status);
    EXPECT_EQ(entry->data2, c.data2) << int(c.status);
    EXPECT_EQ(entry->bytes.toVector(), c.bytes) << int(c.status);
  }
}

TEST(MessageDecoder, ProgramChange) {
  MessageDecoder decoder;
  const auto entry = decodeOne(decoder, event(word(2, 0xC5, 7)));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xC5, 0x07}));
  EXPECT_EQ(entry->channel, 6);
  EXPECT_EQ(entry->data1, 7);
  EXPECT_EQ(entry->data2, 0);
  // The detail text for a program change names the program number taken from data1.
  EXPECT_EQ(detailText(*entry, MiddleC::c4), "Program 7");
}

// Types other than 1, 2 and 3 return nothing, even with word1 filled in, and they never create a
// SysEx buffer.
TEST(MessageDecoder, OtherTypesGiveNothing) {
  MessageDecoder decoder;
  for (std::uint32_t type : {0u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u}) {
    EXPECT_FALSE(decodeOne(decoder, event(word(type, 0x90, 60, 100), 0x12345678))) << type;
  }
  EXPECT_EQ(decoder.pendingSysExCount(), 0u);
}

// ---- SysEx assembly ------------------------------------------------------

TEST(MessageDecoder, CompleteSysExInOnePacket) {
  MessageDecoder decoder;
  // Status 0 is a whole message in one packet. The payload is wrapped in F0 and F7, data1 and
  // data2 stay 0, and the label comes from the first payload byte, 0x7E. The size in the detail
  // counts the wrapper: 4 payload bytes plus 2 gives 6 B.
  const auto entry = decodeOne(decoder, sysexPacket(0, {0x7E, 0x7F, 0x06, 0x01}));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->kind, MessageKind::sysex);
  EXPECT_FALSE(entry->channel);
  EXPECT_EQ(entry->data1, 0);
  EXPECT_EQ(entry->data2, 0);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
  EXPECT_EQ(sysexLabel(*entry), "Universal non-realtime");
  EXPECT_EQ(detailText(*entry, MiddleC::c4), "Universal non-realtime \u00B7 6 B");
  EXPECT_EQ(entry->id, 42);
  EXPECT_EQ(entry->sourceName.str(), "USB Keys");
}

TEST(MessageDecoder, EmptyCompleteSysEx) {
  MessageDecoder decoder;
  // Zero payload bytes still produce the F0 F7 wrapper.
  const auto entry = decodeOne(decoder, sysexPacket(0, {}));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 0xF7}));
}

TEST(MessageDecoder, ByteCountAboveSixIsReadAsSix) {
  MessageDecoder decoder;
  // Count values 7, 9 and 15 are all read as six, the most a packet can carry.
  for (std::uint32_t count : {6u, 7u, 9u, 15u}) {
    const auto entry = decodeOne(decoder, sysexPacket(0, count, {1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(entry) << count;
    EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 1, 2, 3, 4, 5, 6, 0xF7})) << count;
  }
}

TEST(MessageDecoder, ByteCountBelowSixTakesTheFirstBytes) {
  MessageDecoder decoder;
  // A count of 2 takes the first two payload bytes and ignores the other four.
  const auto entry = decodeOne(decoder, sysexPacket(0, 2, {1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 1, 2, 0xF7}));
}

TEST(MessageDecoder, PayloadBytesAreNotMasked) {
  MessageDecoder decoder;
  // SysEx payload bytes keep their top bit, unlike channel-voice data bytes, which are masked to
  // seven bits.
  const auto entry = decodeOne(decoder, sysexPacket(0, {0xFF, 0x80, 0x81, 0xAA, 0xBB, 0xCC}));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 0xFF, 0x80, 0x81, 0xAA, 0xBB, 0xCC, 0xF7}));
}

TEST(MessageDecoder, CompletePacketLeavesAnUnfinishedBufferAlone) {
  MessageDecoder decoder;
  // A complete packet is emitted at once and leaves the pending buffer {0x43, 1} in place, so the
  // later end packet yields F0 43 1 2 F7.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {0x43, 1})));
  EXPECT_TRUE(decodeOne(decoder, sysexPacket(0, {0x7E})));
  const auto entry = decodeOne(decoder, sysexPacket(3, {2}));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 0x43, 1, 2, 0xF7}));
}

TEST(MessageDecoder, StartContinueContinueEnd) {
  MessageDecoder decoder;
  // Start and continue packets return nothing while the buffer grows. The end packet appends its
  // byte and emits the entry: 6 + 6 + 2 + 1 = 15 payload bytes, plus F0 and F7, gives the 17 B in
  // the detail text.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E})));
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(2, {0x00, 0x41, 0x42, 0x43, 0x44, 0x45})));
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(2, {0x46, 0x47})));
  EXPECT_EQ(decoder.pendingSysExCount(), 1u);
  const auto entry = decodeOne(decoder, sysexPacket(3, {0x48}));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->kind, MessageKind::sysex);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x41, 0x42, 0x43, 0x44,
                                            0x45, 0x46, 0x47, 0x48, 0xF7}));
  // Emitting the message removes the source's buffer.
  EXPECT_EQ(decoder.pendingSysExCount(), 0u);
  EXPECT_EQ(detailText(*entry, MiddleC::c4), "Manufacturer 43 \u00B7 17 B");
}

TEST(MessageDecoder, StatusesFourToFifteenEndAMessage) {
  for (std::uint32_t status = 4; status <= 15; ++status) {
    // A fresh decoder in each pass means no buffer carries over from the previous status.
    MessageDecoder decoder;
    EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {0x7D, 1})));
    const auto entry = decodeOne(decoder, sysexPacket(status, {2}));
    ASSERT_TRUE(entry) << status;
    EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 0x7D, 1, 2, 0xF7})) << status;
  }
}

TEST(MessageDecoder, StrayContinueAndEndPacketsAreDropped) {
  MessageDecoder decoder;
  // A continue packet with no start is dropped and creates no buffer.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(2, {1, 2, 3})));
  EXPECT_EQ(decoder.pendingSysExCount(), 0u);
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(3, {1, 2, 3})));
  // Status 9 behaves like an end packet, so without a buffer it is dropped as well.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(9, {1})));
  EXPECT_EQ(decoder.pendingSysExCount(), 0u);
  // After an end, the next end is stray again.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {1})));
  EXPECT_TRUE(decodeOne(decoder, sysexPacket(3, {2})));
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(3, {3})));
}

TEST(MessageDecoder, StartReplacesAnUnfinishedBuffer) {
  MessageDecoder decoder;
  // The second start throws away the pending 1, 2, 3, 4, so only 9 and 10 reach the output.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {1, 2, 3})));
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(2, {4})));
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {9})));
  const auto entry = decodeOne(decoder, sysexPacket(3, {10}));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 9, 10, 0xF7}));
}

TEST(MessageDecoder, BuffersArePerSource) {
  MessageDecoder decoder;
  constexpr midi::ObjectRef a = 100, b = 200;
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {0x41, 1}, b)));
  // Buffers are keyed by source, so interleaved packets from sources a and b never mix.
  // pendingSysExCount counts sources that have a buffer, which is 2 here.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {0x42, 7}, a)));  // A starts between B's packets
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(2, {2}, b)));
  EXPECT_EQ(decoder.pendingSysExCount(), 2u);
  const auto fromB = decodeOne(decoder, sysexPacket(3, {3}, b));
  ASSERT_TRUE(fromB);
  EXPECT_EQ(fromB->bytes.toVector(), (Bytes{0xF0, 0x41, 1, 2, 3, 0xF7}));
  const auto fromA = decodeOne(decoder, sysexPacket(3, {8}, a));
  ASSERT_TRUE(fromA);
  EXPECT_EQ(fromA->bytes.toVector(), (Bytes{0xF0, 0x42, 7, 8, 0xF7}));
}

TEST(MessageDecoder, OneBufferPerSourceWhateverTheGroup) {
  MessageDecoder decoder;
  // The key ignores the group nibble: groups 0, 9 and 15 from source 5 all add to one buffer.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, 2, {1, 2}, 5, /*group*/ 0)));
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(2, 1, {3}, 5, /*group*/ 9)));
  const auto entry = decodeOne(decoder, sysexPacket(3, 1, {4}, 5, /*group*/ 15));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 1, 2, 3, 4, 0xF7}));
}

TEST(MessageDecoder, BufferStopsGrowingPastTheLimit) {
  MessageDecoder decoder;
  const Bytes six = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, six)));
  // 65,535 = 6 × 10,922 + 3: after 10,922 packets of six the buffer holds
  // 65,532 bytes, still at most the limit, so one more packet is appended
  // (65,538), after which nothing more is.
  for (int i = 1; i < 10'922; ++i) EXPECT_FALSE(decodeOne(decoder, sysexPacket(2, six)));
  // takeSysExBuffer removes the buffer and returns the raw payload without F0 or F7, so the run
  // below starts from nothing.
  auto peek = decoder.takeSysExBuffer(7);
  ASSERT_TRUE(peek);
  EXPECT_EQ(peek->size(), 65'532u);

  // Re-run to the limit and past it.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, six)));
  // Of these 10,971 continues, the first 10,921 fill the buffer to 65,532, the next one takes it
  // to 65,538, and the remaining 50 are dropped.
  for (int i = 1; i < 10'922 + 50; ++i) EXPECT_FALSE(decodeOne(decoder, sysexPacket(2, six)));
  const auto entry = decodeOne(decoder, sysexPacket(3, six));
  ASSERT_TRUE(entry);
  // The end packet still appends its six bytes past the limit, and the wrapper adds two: 65,538 +
  // 6 + 2 = 65,546.
  EXPECT_EQ(entry->bytes.size(), 65'538u + 6u + 2u);
  EXPECT_EQ(entry->bytes[0], 0xF0);
  EXPECT_EQ(entry->bytes[entry->bytes.size() - 1], 0xF7);
  // The label comes from the first payload byte, 1, printed as two hex digits.
  EXPECT_EQ(detailText(*entry, MiddleC::c4), "Manufacturer 01 \u00B7 65546 B");
}

TEST(MessageDecoder, BufferCanReachTheLargestSize) {
  MessageDecoder decoder;
  // Start with five bytes, then sixes: 5 + 6 × 10,921 = 65,531; one more gives
  // 65,537; a buffer of exactly 65,535 still grows by six to 65,541.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {1, 2, 3, 4, 5})));
  for (int i = 0; i < 10'921; ++i) decodeOne(decoder, sysexPacket(2, {1, 2, 3, 4, 5, 6}));
  decodeOne(decoder, sysexPacket(2, {1, 2, 3, 4}));  // 65,535
  decodeOne(decoder, sysexPacket(2, {1, 2, 3, 4, 5, 6}));  // 65,541
  decodeOne(decoder, sysexPacket(2, {1, 2, 3, 4, 5, 6}));  // dropped
  const auto entry = decodeOne(decoder, sysexPacket(3, {1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(entry);
  // The end packet again appends six bytes past the limit: 65,541 + 6 = 65,547, plus F0 and F7.
  EXPECT_EQ(entry->bytes.size(), 65'547u + 2u);
}

TEST(MessageDecoder, TakeSysExBufferRemovesIt) {
  MessageDecoder decoder;
  // Taking from a source with no buffer gives an empty optional.
  EXPECT_FALSE(decoder.takeSysExBuffer(7));
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {0x7F, 0x01})));
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(2, {0x02})));
  EXPECT_FALSE(decoder.takeSysExBuffer(8));
  // Only source 7 holds a buffer, so source 8 gets nothing. The payload comes back in arrival
  // order with no wrapper bytes.
  EXPECT_EQ(decoder.takeSysExBuffer(7), (Bytes{0x7F, 0x01, 0x02}));
  EXPECT_FALSE(decoder.takeSysExBuffer(7));
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(3, {0x03})));  // the end is now stray
  // An empty start leaves an empty (but present) buffer.
  EXPECT_FALSE(decodeOne(decoder, sysexPacket(1, {})));
  EXPECT_EQ(decoder.takeSysExBuffer(7), Bytes{});
}

// assembleSysEx accepts the same caller fields as decode and gives the same result for a type-3
// packet.
TEST(MessageDecoder, AssembleSysExIsTheTypeThreePartOfDecode) {
  MessageDecoder decoder;
  const auto entry = decoder.assembleSysEx(sysexPacket(0, {0x7F, 0x7F, 0x04, 0x01}), 5, 2.0, 3, SharedText("X"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->id, 5);
  EXPECT_EQ(entry->bytes.toVector(), (Bytes{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0xF7}));
  // For a SysEx entry the title text is its SysEx label.
  EXPECT_EQ(titleText(*entry), "Universal realtime");
}

// ---- entry texts ---------------------------------------------------------

struct TextCase {
  LogEntry entry;
  std::string detail;
  std::string value;
  std::string title;
  // An optional label and value pair that stays absent for kinds with no meter.
  std::optional<std::pair<std::string, int>> meter;
};

TEST(EntryTexts, EveryKind) {
  using Meter = std::optional<std::pair<std::string, int>>;
  const Meter none = std::nullopt;
  // Note names come from data1 using the c4 convention: 60 gives C4, 61 gives C♯4 and 0 gives C-1.
  // Controller 3 has no name, so its title falls back to "Controller 3". Pitch bend reads data2 ×
  // 128 + data1 − 8192, so 127,127 gives +8191, 0,0 gives −8192 and 1,64 gives +1. Time code 0x37
  // splits into quarter frame 3 with value 7. Song position 5,2 gives 2 × 128 + 5 = 261.
  const std::vector<TextCase> cases = {
      {entryOf(MessageKind::noteOn, 60, 100, {0x90, 60, 100}, 1), "C4  60", "C4", "Note 60", Meter({"Velocity", 100})},
      {entryOf(MessageKind::noteOn, 61, 1, {0x90, 61, 1}, 1), "C\u266F4  61", "C\u266F4", "Note 61",
       Meter({"Velocity", 1})},
      {entryOf(MessageKind::noteOff, 60, 64, {0x80, 60, 64}, 1), "C4  60", "C4", "Note 60",
       Meter({"Release velocity", 64})},
      {entryOf(MessageKind::polyPressure, 0, 33, {0xA0, 0, 33}, 1), "C-1  0", "C-1", "Note 0", Meter({"Pressure", 33})},
      {entryOf(MessageKind::controlChange, 7, 100, {0xB0, 7, 100}, 1), "CC 7 Volume", "CC 7", "Volume",
       Meter({"Value", 100})},
      {entryOf(MessageKind::controlChange, 3, 5, {0xB0, 3, 5}, 1), "CC 3", "CC 3", "Controller 3", Meter({"Value", 5})},
      {entryOf(MessageKind::controlChange, 97, 0, {0xB0, 97, 0}, 1), "CC 97 Data \u2212", "CC 97", "Data \u2212",
       Meter({"Value", 0})},
      {entryOf(MessageKind::programChange, 7, 0, {0xC5, 7}, 6), "Program 7", "7", "Program change", none},
      {entryOf(MessageKind::channelPressure, 90, 0, {0xD0, 90}, 1), "Channel pressure", "90", "Channel pressure",
       Meter({"Pressure", 90})},
      {entryOf(MessageKind::pitchBend, 0, 64, {0xE0, 0, 64}, 1), "0", "0", "of \u00B18192", Meter({"Bend", 64})},
      {entryOf(MessageKind::pitchBend, 127, 127, {0xE0, 127, 127}, 1), "+8191", "+8191", "of \u00B18192",
       Meter({"Bend", 127})},
      {entryOf(MessageKind::pitchBend, 0, 0, {0xE0, 0, 0}, 1), "-8192", "-8192", "of \u00B18192", Meter({"Bend", 0})},
      {entryOf(MessageKind::pitchBend, 1, 64, {0xE0, 1, 64}, 1), "+1", "+1", "of \u00B18192", Meter({"Bend", 64})},
      {entryOf(MessageKind::sysex, 0, 0, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}), "Universal non-realtime \u00B7 6 B",
       "6 B", "Universal non-realtime", none},
      {entryOf(MessageKind::timeCode, 0x37, 0, {0xF1, 0x37}), "Quarter frame 3: 7", "F1", "Time Code", none},
      {entryOf(MessageKind::songPosition, 5, 2, {0xF2, 5, 2}), "Position 261", "F2", "Song Position", none},
      {entryOf(MessageKind::songSelect, 12, 0, {0xF3, 12}), "Song 12", "F3", "Song Select", none},
      {entryOf(MessageKind::tuneRequest, 0, 0, {0xF6}), "Tune Request", "F6", "Tune Request", none},
      {entryOf(MessageKind::clock, 0, 0, {0xF8}), "Clock", "F8", "Clock", none},
      {entryOf(MessageKind::start, 0, 0, {0xFA}), "Start", "FA", "Start", none},
      {entryOf(MessageKind::continueTransport, 0, 0, {0xFB}), "Continue", "FB", "Continue", none},
      {entryOf(MessageKind::stop, 0, 0, {0xFC}), "Stop", "FC", "Stop", none},
      {entryOf(MessageKind::activeSensing, 0, 0, {0xFE}), "Active Sensing", "FE", "Active Sensing", none},
      {entryOf(MessageKind::reset, 0, 0, {0xFF}), "Reset", "FF", "Reset", none},
      {entryOf(MessageKind::other, 0, 0, {0xF4}), "Other", "F4", "Other", none},
      {entryOf(MessageKind::other, 1, 2, {0x05, 1, 2}, 6), "Other", "05", "Other", none},
      {entryOf(MessageKind::clock, 0, 0, {}), "Clock", "", "Clock", none},  // no bytes: empty value
  };
  // The kind's display name labels any failing case.
  for (const auto& c : cases) {
    const std::string kind(displayName(c.entry.kind));
    EXPECT_EQ(detailText(c.entry, MiddleC::c4), c.detail) << kind;
    EXPECT_EQ(valueText(c.entry, MiddleC::c4), c.value) << kind;
    EXPECT_EQ(titleText(c.entry), c.title) << kind;
    EXPECT_EQ(meter(c.entry), c.meter) << kind;
  }
}

TEST(EntryTexts, NoteTextsFollowMiddleC) {
  const auto entry = entryOf(MessageKind::noteOn, 60, 100, {0x90, 60, 100}, 1);
  // With the c3 convention the same note 60 is named C3, while the title, which uses the number
  // alone, stays the same.
  EXPECT_EQ(detailText(entry, MiddleC::c3), "C3  60");
  EXPECT_EQ(valueText(entry, MiddleC::c3), "C3");
  EXPECT_EQ(titleText(entry), "Note 60");
}

TEST(EntryTexts, SysExLabels) {
  struct Case {
    Bytes bytes;
    std::string label;
  };
  // An empty entry, or one holding only F0 F7, gives "SysEx". A leading 0x00 shows up to three id
  // bytes, counting F7 itself when fewer follow. 7D, 7E and 7F have fixed names, and any other
  // first byte is shown as a one-byte manufacturer id.
  const std::vector<Case> cases = {
      {{}, "SysEx"},
      {{0xF0, 0xF7}, "SysEx"},
      {{0xF0, 0x00, 0xF7}, "Manufacturer 00 F7"},
      {{0xF0, 0x00, 0x20, 0xF7}, "Manufacturer 00 20 F7"},
      {{0xF0, 0x00, 0x20, 0x29, 0x02, 0xF7}, "Manufacturer 00 20 29"},
      {{0xF0, 0x7D, 0x01, 0xF7}, "Non-commercial"},
      {{0xF0, 0x7E, 0xF7}, "Universal non-realtime"},
      {{0xF0, 0x7F, 0x7F, 0x04, 0xF7}, "Universal realtime"},
      {{0xF0, 0x43, 0x10, 0xF7}, "Manufacturer 43"},
      {{0xF0, 0x01, 0xF7}, "Manufacturer 01"},
      {{0xF0, 0x7C, 0xF7}, "Manufacturer 7C"},
  };
  for (const auto& c : cases) {
    const auto entry = entryOf(MessageKind::sysex, 0, 0, c.bytes);
    EXPECT_EQ(sysexLabel(entry), c.label) << c.label;
    EXPECT_EQ(titleText(entry), c.label) << c.label;
    // The byte count in the detail and value texts includes F0 and F7, and for the empty case it
    // is 0.
    EXPECT_EQ(detailText(entry, MiddleC::c4), c.label + " \u00B7 " + std::to_string(c.bytes.size()) + " B");
    EXPECT_EQ(valueText(entry, MiddleC::c4), std::to_string(c.bytes.size()) + " B");
  }
}

TEST(EntryTexts, RoutedToText) {
  auto entry = entryOf(MessageKind::noteOn, 60, 100, {0x90, 60, 100}, 1);
  // With no route hits the text is empty.
  EXPECT_EQ(routedToText(entry), "");
  const SharedText synth("Synth");
  entry.routedTo.push_back({synth, SharedText("Ch 1 → Ch 2"), RouteHit::Delivery::accepted()});
  EXPECT_EQ(routedToText(entry), "Synth");
  entry.routedTo.push_back({SharedText("Midi Through Port-0"), SharedText(), RouteHit::Delivery::awaitingBus()});
  entry.routedTo.push_back({synth, SharedText(), RouteHit::Delivery::failed(-10838)});
  // Destination names are joined with ", " in insertion order, including repeats, whatever each
  // hit's delivery state.
  EXPECT_EQ(routedToText(entry), "Synth, Midi Through Port-0, Synth");
}

}  // namespace
}  // namespace korvane
