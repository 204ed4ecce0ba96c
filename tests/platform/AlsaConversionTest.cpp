// Pure parts of the ALSA layer: event <-> UMP words, the SysEx packer, unique
// IDs, driver-owner texts and errno mapping. No sequencer needed.
#include "platform/midi/alsa/AlsaEventConversion.h"
#include "platform/midi/alsa/AlsaFailureReason.h"
#include "platform/midi/alsa/AlsaMIDIServices.h"
#include "platform/midi/alsa/AlsaPortIdentity.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include <unordered_set>
#include <vector>

namespace korvane::midi::alsa {
namespace {

// Checks the ALSA layer's pure conversions without needing a sequencer, except where a test skips
// by whether /dev/snd/seq exists: sequencer events to group-0 UMP words and back, the SysEx byte
// packer, events rebuilt from words, port unique-ID keys and hashes, driver-owner texts, name
// trimming, errno mapping and the failure reason shown to the user. Most tests are tables of cases
// with expected words, where each word is built as message-type nibble, group 0, status byte, then
// the two data bytes. makeEvent clears an event with snd_seq_ev_clear before setting its type, so
// fields a case doesn't set read as zero.
snd_seq_event_t makeEvent(snd_seq_event_type_t type) {
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  event.type = type;
  return event;
}

// One table row: a label for SCOPED_TRACE, the input event and the single word it must convert to.
struct EventCase {
  const char* what;
  snd_seq_event_t event;
  std::uint32_t word;
};

std::vector<EventCase> eventCases() {
  std::vector<EventCase> cases;
  auto note = [](snd_seq_event_type_t type, int channel, int key, int velocity) {
    auto e = makeEvent(type);
    e.data.note.channel = static_cast<unsigned char>(channel);
    e.data.note.note = static_cast<unsigned char>(key);
    e.data.note.velocity = static_cast<unsigned char>(velocity);
    return e;
  };
  auto control = [](snd_seq_event_type_t type, int channel, unsigned param, int value) {
    auto e = makeEvent(type);
    e.data.control.channel = static_cast<unsigned char>(channel);
    e.data.control.param = param;
    e.data.control.value = value;
    return e;
  };
  // Channel 2 note 60 velocity 100 gives status 0x92, data 0x3C and 0x64, so the word is
  // 0x20923C64.
  cases.push_back({"note on", note(SND_SEQ_EVENT_NOTEON, 2, 60, 100), 0x20923C64});
  cases.push_back({"note off", note(SND_SEQ_EVENT_NOTEOFF, 0, 60, 0), 0x20803C00});
  cases.push_back({"key pressure", note(SND_SEQ_EVENT_KEYPRESS, 15, 1, 2), 0x20AF0102});
  cases.push_back({"controller", control(SND_SEQ_EVENT_CONTROLLER, 0, 7, 100), 0x20B00764});
  cases.push_back({"program", control(SND_SEQ_EVENT_PGMCHANGE, 9, 0, 5), 0x20C90500});
  cases.push_back({"channel pressure", control(SND_SEQ_EVENT_CHANPRESS, 1, 0, 64), 0x20D14000});
  // ALSA bend is signed around 0 while the wire value is 14 bits around 8192, so 0 becomes 8192,
  // sent low 7 bits first as 0x00 then high 7 bits as 0x40.
  cases.push_back({"pitch bend centre", control(SND_SEQ_EVENT_PITCHBEND, 0, 0, 0), 0x20E00040});
  cases.push_back({"pitch bend max", control(SND_SEQ_EVENT_PITCHBEND, 0, 0, 8191), 0x20E07F7F});
  cases.push_back({"pitch bend min", control(SND_SEQ_EVENT_PITCHBEND, 3, 0, -8192), 0x20E30000});
  // Values outside -8192..8191, up to INT_MAX and INT_MIN, are expected to clamp to the ends of
  // the range instead of wrapping.
  cases.push_back({"pitch bend above the range", control(SND_SEQ_EVENT_PITCHBEND, 0, 0, 9000), 0x20E07F7F});
  cases.push_back({"pitch bend of the largest int", control(SND_SEQ_EVENT_PITCHBEND, 0, 0, INT_MAX), 0x20E07F7F});
  cases.push_back({"pitch bend of the smallest int", control(SND_SEQ_EVENT_PITCHBEND, 0, 0, INT_MIN), 0x20E00000});
  cases.push_back({"quarter frame", control(SND_SEQ_EVENT_QFRAME, 0, 0, 0x35), 0x10F13500});
  // Song position 300 is 0x12C, split into low 7 bits 0x2C and high 7 bits 0x02.
  cases.push_back({"song position", control(SND_SEQ_EVENT_SONGPOS, 0, 0, 300), 0x10F22C02});
  cases.push_back({"song select", control(SND_SEQ_EVENT_SONGSEL, 0, 0, 3), 0x10F30300});
  cases.push_back({"tune request", makeEvent(SND_SEQ_EVENT_TUNE_REQUEST), 0x10F60000});
  cases.push_back({"clock", makeEvent(SND_SEQ_EVENT_CLOCK), 0x10F80000});
  cases.push_back({"start", makeEvent(SND_SEQ_EVENT_START), 0x10FA0000});
  cases.push_back({"continue", makeEvent(SND_SEQ_EVENT_CONTINUE), 0x10FB0000});
  cases.push_back({"stop", makeEvent(SND_SEQ_EVENT_STOP), 0x10FC0000});
  cases.push_back({"active sensing", makeEvent(SND_SEQ_EVENT_SENSING), 0x10FE0000});
  cases.push_back({"reset", makeEvent(SND_SEQ_EVENT_RESET), 0x10FF0000});
  return cases;
}

// Each case must convert to its word, back to an event of the same type, and again to the same
// word, so the two directions agree.
TEST(AlsaEventConversion, EventsBecomeGroupZeroWordsAndBack) {
  for (const auto& c : eventCases()) {
    SCOPED_TRACE(c.what);
    const auto converted = wordsFromEvent(c.event);
    ASSERT_EQ(converted.count, 1u);
    EXPECT_EQ(converted.words[0], c.word);
    snd_seq_event_t back;
    ASSERT_TRUE(EventsFromWords::eventFromWord(c.word, back));
    EXPECT_EQ(back.type, c.event.type);
    const auto again = wordsFromEvent(back);
    ASSERT_EQ(again.count, 1u);
    EXPECT_EQ(again.words[0], c.word);
  }
}

// A 14-bit controller splits into two words: value (5<<7)|9 sends 5 on controller 1 and 9 on
// controller 1+32, which is 0x21.
TEST(AlsaEventConversion, FourteenBitControllerBecomesMsbAndLsb) {
  auto e = makeEvent(SND_SEQ_EVENT_CONTROL14);
  e.data.control.param = 1;
  e.data.control.value = (5 << 7) | 9;
  const auto converted = wordsFromEvent(e);
  ASSERT_EQ(converted.count, 2u);
  EXPECT_EQ(converted.words[0], 0x20B00105u);
  EXPECT_EQ(converted.words[1], 0x20B02109u);
}

// RPN and NRPN events expand to four controller words: the parameter number's MSB and LSB (101/100
// for registered, 99/98 for non-registered), then data entry MSB on 6 and LSB on 38.
TEST(AlsaEventConversion, ParameterNumbersBecomeTheirFourControllers) {
  struct Case {
    snd_seq_event_type_t type;
    std::uint32_t numberMsb, numberLsb;
  };
  for (const Case& c : {Case{SND_SEQ_EVENT_REGPARAM, 0x20B36502u, 0x20B36403u},
                        Case{SND_SEQ_EVENT_NONREGPARAM, 0x20B36302u, 0x20B36203u}}) {
    auto e = makeEvent(c.type);
    e.data.control.channel = 3;
    // Parameter (2<<7)|3 and value (64<<7)|1 give the bytes 2, 3, 64 and 1 seen in the expected
    // words.
    e.data.control.param = (2 << 7) | 3;
    e.data.control.value = (64 << 7) | 1;
    const auto converted = wordsFromEvent(e);
    ASSERT_EQ(converted.count, 4u);
    EXPECT_EQ(converted.words[0], c.numberMsb);
    EXPECT_EQ(converted.words[1], c.numberLsb);
    EXPECT_EQ(converted.words[2], 0x20B30640u);
    EXPECT_EQ(converted.words[3], 0x20B32601u);
  }
}

// Port announcements and queue events have no MIDI meaning, so conversion yields zero words.
TEST(AlsaEventConversion, AnnouncementsAndQueueEventsHaveNoWords) {
  EXPECT_EQ(wordsFromEvent(makeEvent(SND_SEQ_EVENT_PORT_START)).count, 0u);
  EXPECT_EQ(wordsFromEvent(makeEvent(SND_SEQ_EVENT_TEMPO)).count, 0u);
}

// The count comes from the top nibble: type 2 is one word, types 3 and 4 two, type 5 four, and 0xB
// three.
TEST(AlsaEventConversion, WordCountsFollowTheMessageType) {
  EXPECT_EQ(umpWordCount(0x20900000), 1u);
  EXPECT_EQ(umpWordCount(0x30000000), 2u);
  EXPECT_EQ(umpWordCount(0x40000000), 2u);
  EXPECT_EQ(umpWordCount(0xB0000000), 3u);
  EXPECT_EQ(umpWordCount(0x50000000), 4u);
}

// Feeds each chunk in turn and concatenates whatever words the packer emits, so a case can show
// how state carries across chunks.
std::vector<std::uint32_t> pack(std::vector<std::vector<std::uint8_t>> chunks) {
  SysExPacker packer;
  std::vector<std::uint32_t> out;
  for (const auto& chunk : chunks) {
    packer.feed(chunk, [&](std::span<const std::uint32_t> words) { out.insert(out.end(), words.begin(), words.end()); });
  }
  return out;
}

struct PackerCase {
  const char* what;
  std::vector<std::vector<std::uint8_t>> chunks;
  std::vector<std::uint32_t> words;
};

// The second nibble of each packet tells complete (0), start (1), continue (2) or end (3), the
// next nibble the byte count up to six; F0 and F7 themselves are not stored.
TEST(AlsaSysExPacker, BytesBecomeSevenBitPackets) {
  const PackerCase cases[] = {
      {"a short message is one complete packet", {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}, {0x30047E7F, 0x06010000}},
      {"six data bytes stay one packet", {{0xF0, 1, 2, 3, 4, 5, 6, 0xF7}}, {0x30060102, 0x03040506}},
      {"an empty message is a complete packet with no bytes", {{0xF0, 0xF7}}, {0x30000000, 0}},
      // 13 data bytes in chunks that cut across packet boundaries.
      {"a long message split over chunks gets start, continue and end",
       {{0xF0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 0xF7}},
       {0x30160102, 0x03040506, 0x30260708, 0x090A0B0C, 0x30310D00, 0}},
      {"a chunk ending on a packet boundary waits for the next byte",
       {{0xF0, 1, 2, 3, 4, 5, 6}, {0xF7}},
       {0x30060102, 0x03040506}},
      {"real-time bytes pass without closing the message",
       {{0xF0, 1, 2, 0xF8, 3, 0xF7}},
       {0x10F80000, 0x30030102, 0x03000000}},
  };
  // Thirteen bytes go out as start 6, continue 6 and end 1; a full packet is held until the next
  // byte shows whether it ends the message, and an interleaved 0xF8 is emitted at once as its own
  // system word.
  for (const auto& c : cases) EXPECT_EQ(pack(c.chunks), c.words) << c.what;
}

// After seven data bytes the first six leave as a start packet and the seventh waits; close must
// flush it as an end packet holding one byte and leave the packer not open.
TEST(AlsaSysExPacker, CloseEndsAnOpenMessage) {
  SysExPacker packer;
  std::vector<std::uint32_t> out;
  auto sink = [&](std::span<const std::uint32_t> words) { out.insert(out.end(), words.begin(), words.end()); };
  const std::vector<std::uint8_t> bytes{0xF0, 1, 2, 3, 4, 5, 6, 7};
  packer.feed(bytes, sink);
  EXPECT_TRUE(packer.open());
  packer.close(sink);
  EXPECT_FALSE(packer.open());
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0x30160102, 0x03040506, 0x30310700, 0}));
}

// What a conversion produced: each event's type in order, and all SysEx payload bytes joined
// together.
struct Sent {
  std::vector<snd_seq_event_type_t> types;
  std::vector<std::uint8_t> sysex;
};

Sent convertBack(const std::vector<std::uint32_t>& words) {
  // Being static, one converter serves every call in this file.
  static EventsFromWords converter;  // 4 KiB buffer: not on the test's stack
  Sent sent;
  converter.convert(words, [&](snd_seq_event_t& event) {
    sent.types.push_back(event.type);
    if (event.type == SND_SEQ_EVENT_SYSEX) {
      const auto* bytes = static_cast<const std::uint8_t*>(event.data.ext.ptr);
      sent.sysex.insert(sent.sysex.end(), bytes, bytes + event.data.ext.len);
    }
  });
  return sent;
}

TEST(AlsaEventsFromWords, SysExPacketsAreReassembledIntoOneEvent) {
  std::vector<std::uint8_t> message{0xF0};
  for (int i = 0; i < 100; ++i) message.push_back(static_cast<std::uint8_t>(i));
  message.push_back(0xF7);
  const auto words = pack({message});
  const auto sent = convertBack(words);
  EXPECT_EQ(sent.types, std::vector<snd_seq_event_type_t>{SND_SEQ_EVENT_SYSEX});
  EXPECT_EQ(sent.sysex, message);
}

// 10000 data bytes plus F0 and F7 make 10002 bytes, so the event count is 10002 divided by
// maxSysExChunk, rounded up, and the joined chunks must equal the whole message.
TEST(AlsaEventsFromWords, VeryLargeSysExGoesOutInChunksInOrder) {
  std::vector<std::uint8_t> message{0xF0};
  for (int i = 0; i < 10000; ++i) message.push_back(static_cast<std::uint8_t>(i & 0x7F));
  message.push_back(0xF7);
  const auto sent = convertBack(pack({message}));
  EXPECT_EQ(sent.types.size(), (message.size() + EventsFromWords::maxSysExChunk - 1) / EventsFromWords::maxSysExChunk);
  EXPECT_EQ(sent.sysex, message);
}

TEST(AlsaEventsFromWords, MixedWordsKeepTheirOrder) {
  // A note, a two-byte SysEx, a clock and a two-word type-4 message; only the first three produce
  // events, in the order given.
  const auto sent = convertBack({0x20903C64, 0x30020102, 0, 0x10F80000, 0x40903C00, 0x12345678});
  EXPECT_EQ(sent.types, (std::vector<snd_seq_event_type_t>{SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_SYSEX,
                                                           SND_SEQ_EVENT_CLOCK}));
  EXPECT_EQ(sent.sysex, (std::vector<std::uint8_t>{0xF0, 1, 2, 0xF7}));
}

TEST(AlsaEventsFromWords, ATruncatedMessageLeavesNoSysExBytesForTheNextSend) {
  // An open SysEx start, then a 2-word message cut short: the converter serves
  // every destination, so nothing of this call may leak into the next one.
  EventsFromWords converter;
  std::vector<std::uint8_t> first;
  // The first call carries a SysEx start whose end never comes, then a type-4 word missing its
  // second word; the bytes received so far still come out, with no F7.
  converter.convert(std::vector<std::uint32_t>{0x30160102, 0x03040506, 0x40903C00}, [&](snd_seq_event_t& event) {
    const auto* bytes = static_cast<const std::uint8_t*>(event.data.ext.ptr);
    first.insert(first.end(), bytes, bytes + event.data.ext.len);
  });
  EXPECT_EQ(first, (std::vector<std::uint8_t>{0xF0, 1, 2, 3, 4, 5, 6}));
  std::vector<snd_seq_event_type_t> next;
  // The next call must see only its own note and clock, with no SysEx left over from the first
  // call.
  converter.convert(std::vector<std::uint32_t>{0x20903C64, 0x10F80000},
                    [&](snd_seq_event_t& event) { next.push_back(event.type); });
  EXPECT_EQ(next, (std::vector<snd_seq_event_type_t>{SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_CLOCK}));
}

TEST(AlsaEventsFromWords, PitchBendKeepsFourteenBits) {
  snd_seq_event_t event;
  // Data bytes 0x7F 0x7F are 16383 on the wire, which is 8191 after subtracting the 8192 centre.
  ASSERT_TRUE(EventsFromWords::eventFromWord(0x20E17F7F, event));
  EXPECT_EQ(event.data.control.channel, 1);
  EXPECT_EQ(event.data.control.value, 8191);
}

// Unique IDs and driver owners.

ClientFacts kernelClient(std::string name, int card = -1) {
  ClientFacts facts;
  facts.kernel = true;
  facts.name = std::move(name);
  facts.card = card;
  return facts;
}

// Keys name the kind of client (usb, kernel or app) plus identifying parts, and end in out for a
// source and in for a destination, so the two directions of one port hash apart.
TEST(AlsaPortIdentity, KeysSeparateDirectionsAndKindsOfClient) {
  ClientFacts usb = kernelClient("UM-ONE", 1);
  usb.usbID = "0582:012a";
  usb.usbSerialOrPath = "1-1.2";
  EXPECT_EQ(uniqueIDKey(usb, 0, "UM-ONE MIDI 1", Direction::source), "usb:0582:012a:1-1.2:0:out");
  EXPECT_EQ(uniqueIDKey(kernelClient("Midi Through"), 0, "Port-0", Direction::destination), "kernel:Midi Through:0:in");
  ClientFacts app;
  app.name = "qmidiroute";
  EXPECT_EQ(uniqueIDKey(app, 2, "out 1", Direction::source), "app:qmidiroute:out 1:2:out");
  EXPECT_NE(hashUniqueID(uniqueIDKey(app, 2, "out 1", Direction::source)),
            hashUniqueID(uniqueIDKey(app, 2, "out 1", Direction::destination)));
}

// The same key must hash the same each time, and none of 10000 generated keys may hash to 0.
TEST(AlsaPortIdentity, HashIsStableAndNeverZero) {
  EXPECT_EQ(hashUniqueID("kernel:Midi Through:0:out"), hashUniqueID("kernel:Midi Through:0:out"));
  for (int i = 0; i < 10000; ++i) {
    std::string key("k");  // appended, not `"k" + std::string`: GCC 12 -O3 flags that (-Wrestrict)
    key += std::to_string(i);
    EXPECT_NE(hashUniqueID(key), 0);
  }
}

// The first claim of a key gets its plain hash; a second claim of the same key while the first is
// in taken must get a different nonzero ID, and both are recorded.
TEST(AlsaPortIdentity, CollisionsAreRehashed) {
  std::unordered_set<std::int32_t> taken;
  const auto first = assignUniqueID("same", taken);
  const auto second = assignUniqueID("same", taken);
  EXPECT_EQ(first, hashUniqueID("same"));
  EXPECT_NE(first, second);
  EXPECT_NE(second, 0);
  EXPECT_EQ(taken.size(), 2u);
}

// The text must come only from the client's kind (through port, card, USB, network or Bluetooth
// bridge) and never from its name, which the names containing iac show; a plain application client
// gets no text and no entity.
TEST(AlsaPortIdentity, DriverOwnerTextsComeFromFixedWordsOnly) {
  auto contains = [](const std::optional<std::string>& text, const char* word) {
    return text && text->find(word) != std::string::npos;
  };
  ClientFacts through = kernelClient("Midi Through");
  through.midiThrough = true;
  EXPECT_TRUE(contains(driverOwnerText(through), "iac"));

  ClientFacts maniac = kernelClient("Maniac", 2);  // a card name must never leak into the text
  EXPECT_FALSE(contains(driverOwnerText(maniac), "iac"));
  EXPECT_EQ(driverOwnerText(maniac), "alsa.card");

  ClientFacts usb = kernelClient("Maniac USB", 1);
  usb.usbID = "1234:5678";
  EXPECT_TRUE(contains(driverOwnerText(usb), "usb"));
  EXPECT_FALSE(contains(driverOwnerText(usb), "iac"));

  ClientFacts rtp;
  rtp.name = "rtpmidid";
  rtp.bridge = bridgeForNames("rtpmidid", "rtpmidid");
  EXPECT_TRUE(contains(driverOwnerText(rtp), "network"));
  ClientFacts bt;
  bt.name = "BLE MIDI";
  bt.bridge = bridgeForNames("BLE MIDI", "bluetoothd");
  EXPECT_TRUE(contains(driverOwnerText(bt), "bluetooth"));
  EXPECT_EQ(bridgeForNames("QmidiNet", "qmidinet"), ClientFacts::Bridge::network);

  ClientFacts app;
  app.name = "Maniac iac usb network";
  EXPECT_EQ(driverOwnerText(app), std::nullopt);
  EXPECT_FALSE(hasEntity(app));
  EXPECT_TRUE(hasEntity(through));
}

// Trailing padding goes, and a name of only spaces becomes empty.
TEST(AlsaPortIdentity, NamesLoseTheKernelsPadding) {
  EXPECT_EQ(trimmedName("VirMIDI 0-0     "), "VirMIDI 0-0");
  EXPECT_EQ(trimmedName("   "), "");
}

// Errors arrive negated, as sequencer calls return them; both EAGAIN and ENOMEM count as a failed
// send.
TEST(AlsaPortIdentity, ErrnoMapsToStatuses) {
  EXPECT_EQ(statusFromErrno(0), status::ok);
  EXPECT_EQ(statusFromErrno(-ENOENT), status::objectNotFound);
  EXPECT_EQ(statusFromErrno(-ENODEV), status::serviceUnavailable);
  EXPECT_EQ(statusFromErrno(-EPERM), status::notPermitted);
  EXPECT_EQ(statusFromErrno(-EINVAL), status::invalidPort);
  EXPECT_EQ(statusFromErrno(-EAGAIN), status::sendFailed);
  EXPECT_EQ(statusFromErrno(-ENOMEM), status::sendFailed);
}

// Runs only where the device is absent; both the factory and a directly made service must report
// serviceUnavailable, and createClient leaves the client ref at 0.
TEST(AlsaMIDIServicesTest, WithoutTheSequencerDeviceCreationIsUnavailable) {
  if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "/dev/snd/seq exists here";
  Status status = status::ok;
  EXPECT_EQ(createAlsaMIDIServices(status), nullptr);
  EXPECT_EQ(status, status::serviceUnavailable);
  AlsaMIDIServices services;
  ObjectRef client = 0;
  EXPECT_EQ(services.createClient("Korvane", {}, client), status::serviceUnavailable);
  EXPECT_EQ(client, 0u);
}

// What the user reads when the sequencer can't be opened: the cause and what to do.
TEST(AlsaFailureReason, NamesTheCauseOfAFailedOpen) {
  struct Case {
    int error;
    const char* says;
  };
  // ENOENT is given both negated and positive, and an error with no case of its own, here EIO,
  // gets the generic opening text.
  for (const Case& c : {Case{-ENOENT, "module (snd-seq) isn't loaded"}, Case{ENOENT, "sudo modprobe snd-seq"},
                        Case{-EACCES, "Permission to open /dev/snd/seq was denied"}, Case{-EPERM, "\u201Caudio\u201D group"},
                        Case{-ENODEV, "no sequencer answers"}, Case{-EBUSY, "couldn't take another client"},
                        Case{-EIO, "ALSA couldn't open the sequencer: "}}) {
    EXPECT_NE(sequencerOpenFailureReason(c.error).find(c.says), std::string::npos) << c.error;
  }
}

// Without a sequencer device the service isn't created, and the reason says why.
TEST(AlsaMIDIServicesTest, AMissingSequencerGivesItsReason) {
  if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/snd/seq";
  Status status = status::ok;
  std::string reason;
  EXPECT_EQ(createAlsaMIDIServices(status, reason), nullptr);
  EXPECT_EQ(status, status::serviceUnavailable);
  // A missing device is reported with the same reason text as ENOENT.
  EXPECT_EQ(reason, sequencerOpenFailureReason(ENOENT));
}

// Runs only where the device exists: a client must open, get a client number of 0 or more, and be
// disposed without error.
TEST(AlsaMIDIServicesTest, CreatesAClientWhenTheSequencerExists) {
  if (access("/dev/snd/seq", F_OK) != 0) GTEST_SKIP() << "no /dev/snd/seq";
  Status status = status::ok;
  auto services = createAlsaMIDIServices(status);
  ASSERT_NE(services, nullptr);
  ObjectRef client = 0;
  ASSERT_EQ(services->createClient("Korvane", {}, client), status::ok);
  EXPECT_GE(services->clientNumber(), 0);
  EXPECT_EQ(services->disposeClient(client), status::ok);
}

}  // namespace
}  // namespace korvane::midi::alsa
