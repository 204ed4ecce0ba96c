// Routing through the application model on the real sequencer: a route made as the
// matrix makes it carries notes between the two virmidi cards; switching to a preset
// without it stops them and its panic reaches the card; bypass stops and resumes
// routing. Skips where /dev/snd/seq is missing (run-alsa-vm.sh runs it in the VM).
// The ALSA layer comes before Qt, whose "emit" keyword would clash with it.
#include "platform/midi/alsa/AlsaMIDIServices.h"
#include "tests/integration/AlsaSeqPeer.h"

#include "model/AppModel.h"
#include "model/Preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace korvane::alsatest {
namespace {

#define REQUIRE_SEQUENCER_FOR_ROUTING() \
  if (!sequencerPresent()) GTEST_SKIP() << "no /dev/snd/seq (run through the alsa-vm ctest)"

// The model's timers and signals want an application object.
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "alsa_integration_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);  // lives as long as the program
  return *QCoreApplication::instance();
}

// Messages of a byte stream: (status, data 1, data 2), running status resolved.
std::vector<std::array<std::uint8_t, 3>> channelMessages(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::array<std::uint8_t, 3>> messages;
  std::uint8_t status = 0;
  std::vector<std::uint8_t> data;
  for (auto byte : bytes) {
    if (byte >= 0xF8) continue;
    if (byte & 0x80) {
      status = byte;
      data.clear();
      continue;
    }
    data.push_back(byte);
    const std::size_t needed = (status & 0xE0) == 0xC0 ? 1 : 2;
    if (status >= 0x80 && status < 0xF0 && data.size() == needed) {
      messages.push_back({status, data[0], needed == 2 ? data[1] : std::uint8_t{0}});
      data.clear();
    }
  }
  return messages;
}

struct ModelOnSequencer {
  QTemporaryDir folder;
  midi::alsa::AlsaMIDIServices services;
  Preferences preferences{folder.filePath("prefs.ini")};
  std::unique_ptr<AppModel> model;

  ModelOnSequencer() {
    application();
    model = std::make_unique<AppModel>(services, preferences, folder.filePath("state"), AppModel::Options{false, false, {}});
  }
  ~ModelOnSequencer() { model.reset(); }  // the engine stops before the services go

  std::optional<MatrixPort> input(const std::string& name) const {
    for (const auto& port : model->matrixInputs())
      if (port.ref.name == name) return port;
    return std::nullopt;
  }
  std::optional<MatrixPort> output(const std::string& name) const {
    for (const auto& port : model->matrixOutputs())
      if (port.ref.name == name) return port;
    return std::nullopt;
  }
  // The tick, a few times with room for the receive thread.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      model->tick();
      std::this_thread::sleep_for(20ms);
    }
  }
};

// Plays a note on card 0 and returns what card 1 received within the time.
std::vector<std::array<std::uint8_t, 3>> playThrough(RawMidi& in, RawMidi& out, std::uint8_t note,
                                                      std::chrono::milliseconds wait) {
  in.write({0x90, note, 0x64});
  std::vector<std::uint8_t> bytes = out.readUntil(3, wait);
  out.readAvailable(bytes, 200);
  return channelMessages(bytes);
}

std::size_t panicMessages(const std::vector<std::array<std::uint8_t, 3>>& messages) {
  std::size_t count = 0;
  for (const auto& m : messages)
    if ((m[0] & 0xF0) == 0xB0 && (m[1] == 64 || m[1] == 123) && m[2] == 0) ++count;
  return count;
}

TEST(AlsaRouting, MatrixRouteCarriesNotesAndAPresetWithoutItStopsThemWithAPanic) {
  REQUIRE_SEQUENCER_FOR_ROUTING();
  ModelOnSequencer korvane;
  RawMidi card0(0), card1(1);
  ASSERT_TRUE(card0.ok() && card1.ok());
  const auto keys = korvane.input("VirMIDI 0-0");
  const auto synth = korvane.output("VirMIDI 1-0");
  ASSERT_TRUE(keys && synth);
  AppModel& model = *korvane.model;
  model.setRoutes({});
  model.saveAsNewPreset("Empty");
  const QUuid empty = model.currentPresetID();
  model.toggleRoute(*keys, *synth);  // the matrix's click
  ASSERT_EQ(model.routes().size(), 1u);
  model.saveAsNewPreset("Keys to Synth");
  const QUuid routed = model.currentPresetID();
  korvane.settle();  // the tick installs the route

  const auto carried = playThrough(card0, card1, 0x3C, 5s);
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0], (std::array<std::uint8_t, 3>{0x90, 0x3C, 0x64}));

  // The note is still held when the preset changes: the panic must reach the card.
  model.switchPreset(empty);
  std::vector<std::uint8_t> bytes = card1.readUntil(3 * 32, 5s);
  card1.readAvailable(bytes, 300);
  const auto panic = channelMessages(bytes);
  EXPECT_EQ(panicMessages(panic), 32u);
  EXPECT_EQ(panic.size(), 32u);
  korvane.settle();
  EXPECT_TRUE(playThrough(card0, card1, 0x3E, 500ms).empty()) << "a note went through a route the preset doesn't have";

  model.switchPreset(routed);
  korvane.settle();
  EXPECT_EQ(playThrough(card0, card1, 0x40, 5s).size(), 1u);
}

TEST(AlsaRouting, BypassStopsAndResumesRouting) {
  REQUIRE_SEQUENCER_FOR_ROUTING();
  ModelOnSequencer korvane;
  RawMidi card0(0), card1(1);
  ASSERT_TRUE(card0.ok() && card1.ok());
  const auto keys = korvane.input("VirMIDI 0-0");
  const auto synth = korvane.output("VirMIDI 1-0");
  ASSERT_TRUE(keys && synth);
  AppModel& model = *korvane.model;
  model.setRoutes({});
  model.toggleRoute(*keys, *synth);
  korvane.settle();
  ASSERT_EQ(playThrough(card0, card1, 0x3C, 5s).size(), 1u);

  model.toggleBypass();  // on: panic first, then nothing routes
  std::vector<std::uint8_t> bytes = card1.readUntil(3 * 32, 5s);
  card1.readAvailable(bytes, 300);
  EXPECT_EQ(panicMessages(channelMessages(bytes)), 32u);
  korvane.settle();
  EXPECT_TRUE(playThrough(card0, card1, 0x3E, 500ms).empty());

  model.toggleBypass();  // off: routing resumes at once, with no panic
  const auto resumed = playThrough(card0, card1, 0x40, 5s);
  ASSERT_EQ(resumed.size(), 1u);
  EXPECT_EQ(resumed[0], (std::array<std::uint8_t, 3>{0x90, 0x40, 0x64}));
}

// A SysEx from a librarian is open toward the synth when the keys send a clock
// and a note in one go: the clock is on the wire at once and its hit shows it
// sent, for good; the note's hit shows that it waits, then sent after the end.
TEST(AlsaRouting, AClockThatPassesAHeldSysExShowsItsOwnResult) {
  REQUIRE_SEQUENCER_FOR_ROUTING();
  ModelOnSequencer korvane;
  RawMidi card0(0), card1(1);
  ASSERT_TRUE(card0.ok() && card1.ok());
  Peer librarian("Librarian", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
  AppModel& model = *korvane.model;
  model.refreshPorts();
  const auto keys = korvane.input("VirMIDI 0-0");
  const auto sysexIn = korvane.input("Librarian");
  const auto synth = korvane.output("VirMIDI 1-0");
  ASSERT_TRUE(keys && sysexIn && synth);
  RouteList routes;
  for (const auto* input : {&*sysexIn, &*keys}) {
    Route route;
    route.id = QUuid::createUuid();
    route.input = input->ref;
    route.output = synth->ref;
    route.types = MessageTypeSet::all();
    routes.push_back(route);
  }
  model.setRoutes(routes);
  korvane.settle();

  snd_seq_addr_t subscribers{};
  subscribers.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
  auto sysex = [&](std::vector<std::uint8_t> bytes) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_sysex(&event, static_cast<unsigned>(bytes.size()), bytes.data());
    librarian.send(event, subscribers);
  };
  const std::int32_t keysID = keys->id();
  auto fromKeys = [&](MessageKind kind) -> const LogEntry* {
    for (auto entry = model.log().rbegin(); entry != model.log().rend(); ++entry)
      if (entry->sourceID == keysID && entry->kind == kind) return &*entry;
    return nullptr;
  };
  constexpr int rounds = 3;
  for (int round = 0; round < rounds; ++round) {
    // Its start (the MIDI layer sends whole packets of six bytes: 18 of the 20 go now); its end comes later.
    std::vector<std::uint8_t> start{0xF0};
    for (std::uint8_t byte = 0; byte < 20; ++byte) start.push_back(byte);
    sysex(start);
    std::vector<std::uint8_t> wire = card1.readUntil(19, 2s);
    ASSERT_EQ(wire.size(), 19u) << "the SysEx's start didn't arrive";
    card0.write({0xF8, 0x90, 0x3C, 0x64});
    card1.readAvailable(wire, 300);
    EXPECT_EQ(std::count(wire.begin(), wire.end(), 0xF8), 1) << "the clock didn't pass at once";
    EXPECT_EQ(std::count(wire.begin(), wire.end(), 0x90), 0) << "the note went inside the SysEx";
    korvane.settle();
    const LogEntry* clock = fromKeys(MessageKind::clock);
    const LogEntry* note = fromKeys(MessageKind::noteOn);
    ASSERT_TRUE(clock && note);
    const std::int64_t clockID = clock->id, noteID = note->id;
    EXPECT_EQ(clock->routedTo.at(0).delivery, RouteHit::Delivery::accepted()) << round;
    EXPECT_EQ(note->routedTo.at(0).delivery, RouteHit::Delivery::heldBySysEx()) << round;

    sysex({0x14, 0xF7});
    wire = card1.readUntil(5, 2s);
    card1.readAvailable(wire, 200);
    EXPECT_EQ(std::count(wire.begin(), wire.end(), 0x90), 1) << "the note didn't follow the end";
    korvane.settle();
    EXPECT_EQ(model.log().entryWithID(clockID)->routedTo.at(0).delivery, RouteHit::Delivery::accepted()) << round;
    EXPECT_EQ(model.log().entryWithID(noteID)->routedTo.at(0).delivery, RouteHit::Delivery::accepted()) << round;
    card0.write({0x80, 0x3C, 0x00});
    wire = card1.readUntil(3, 2s);
    korvane.settle();
  }
}

}  // namespace
}  // namespace korvane::alsatest
