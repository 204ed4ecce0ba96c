// Sending through the model on a real kernel sequencer: notes, a pad's chord, a
// control change and All Notes Off reach a virmidi card as the right bytes, a timed
// note ends on time, and a note held on a port that then disappears is still ended by
// All Notes Off without an error. Skips where /dev/snd/seq is missing;
// tests/integration/run-alsa-vm.sh runs it in the VM.
// The ALSA layer's headers come before Qt's, whose `emit` keyword would clash with them.
#include "platform/midi/alsa/AlsaMIDIServices.h"
#include "tests/integration/AlsaSeqPeer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/AppModel.h"
#include "model/Preferences.h"

using namespace std::chrono_literals;

namespace korvane::alsatest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

#define REQUIRE_SEQUENCER() \
  if (!sequencerPresent()) GTEST_SKIP() << "no /dev/snd/seq (run through the alsa-vm ctest)"

// Complete channel messages of a byte stream, running status written out.
std::vector<Bytes> messages(const Bytes& bytes) {
  std::vector<Bytes> result;
  std::uint8_t status = 0;
  Bytes current;
  for (const std::uint8_t byte : bytes) {
    if (byte >= 0xF8) continue;
    if (byte & 0x80) {
      status = byte;
      current = {byte};
      continue;
    }
    if (status == 0) continue;
    if (current.empty()) current = {status};
    current.push_back(byte);
    const std::size_t length = (status & 0xE0) == 0xC0 ? 2 : 3;
    if (current.size() == length) {
      result.push_back(current);
      current.clear();
    }
  }
  return result;
}

struct SendRig {
  QTemporaryDir folder;
  midi::alsa::AlsaMIDIServices services;
  Preferences preferences{folder.filePath("prefs.ini")};
  std::unique_ptr<AppModel> model;

  SendRig() {
    model = std::make_unique<AppModel>(services, preferences, folder.filePath("state"), AppModel::Options{false, false, {}});
  }
  ~SendRig() { model.reset(); }  // the model and its engine go before the service

  std::optional<EndpointInfo> output(const std::string& name) const {
    for (const auto& info : model->outputs()) {
      if (info.name == name) return info;
    }
    return std::nullopt;
  }
  // Reads the card while the event loop runs (timed releases are timers), until
  // `count` messages arrived or the time runs out.
  static std::vector<Bytes> read(RawMidi& card, std::size_t count, std::chrono::milliseconds limit,
                                 std::vector<Clock::time_point>* arrivals = nullptr) {
    Bytes bytes;
    std::vector<Bytes> found;
    const auto end = Clock::now() + limit;
    while (found.size() < count && Clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      if (card.readAvailable(bytes, 2) == 0) continue;
      found = messages(bytes);
      if (arrivals) arrivals->resize(found.size(), Clock::now());
    }
    return found;
  }
};

TEST(AlsaSend, NotesChordControlChangeAndAllNotesOffReachTheCard) {
  REQUIRE_SEQUENCER();
  SendRig rig;
  RawMidi card(1);
  ASSERT_TRUE(card.ok());
  const auto synth = rig.output("VirMIDI 1-0");
  ASSERT_TRUE(synth);
  rig.model->setSendDestinationID(synth->uniqueID);
  rig.model->setSendChannel(2);
  rig.model->setVelocity(90);

  rig.model->playNotes({60});
  rig.model->releaseHeldNote(rig.model->heldNotes().front());
  rig.model->playNotes({60, 64, 67});  // a pad's chord
  rig.model->setCcNumber(7);
  rig.model->setCcValue(100);
  rig.model->sendCC();
  rig.model->allNotesOff();  // ends the chord, then the panic on all 16 channels

  std::vector<Bytes> expected{{0x91, 60, 90}, {0x81, 60, 0}, {0x91, 60, 90}, {0x91, 64, 90}, {0x91, 67, 90},
                              {0xB1, 7, 100}, {0x81, 60, 0}, {0x81, 64, 0},  {0x81, 67, 0}};
  for (std::uint8_t channel = 0; channel < 16; ++channel) {
    expected.push_back({static_cast<std::uint8_t>(0xB0 + channel), 64, 0});
    expected.push_back({static_cast<std::uint8_t>(0xB0 + channel), 123, 0});
  }
  EXPECT_EQ(SendRig::read(card, expected.size(), 10s), expected);
  EXPECT_TRUE(rig.model->heldNotes().empty());
  EXPECT_EQ(rig.model->sentLog().front().detail, "All Notes Off \u00B7 16 ch");
}

TEST(AlsaSend, TimedNoteEndsOnTime) {
  REQUIRE_SEQUENCER();
  SendRig rig;
  RawMidi card(1);
  ASSERT_TRUE(card.ok());
  const auto synth = rig.output("VirMIDI 1-0");
  ASSERT_TRUE(synth);
  rig.model->setSendDestinationID(synth->uniqueID);
  rig.model->setNoteLength(NoteLength::ms100);
  const Clock::time_point played = Clock::now();
  rig.model->playNotes({62});
  std::vector<Clock::time_point> arrivals;
  const auto heard = SendRig::read(card, 2, 5s, &arrivals);
  ASSERT_EQ(heard, (std::vector<Bytes>{{0x90, 62, 100}, {0x80, 62, 0}}));
  using std::chrono::duration_cast, std::chrono::milliseconds;
  const auto gap = duration_cast<milliseconds>(arrivals[1] - arrivals[0]);
  std::printf("  timed note: note-off %lld ms after the note-on\n", static_cast<long long>(gap.count()));
  // Never early: the note-off comes 100 ms after a note-on sent after `played`. That is
  // measured from `played`, since a busy reader may take the note-on in late, which
  // shortens the gap between the two arrivals. Emulated CPUs are slow: generous above.
  EXPECT_GE(duration_cast<milliseconds>(arrivals[1] - played).count(), 95);
  EXPECT_LE(gap.count(), 400);
  EXPECT_TRUE(rig.model->heldNotes().empty());
}

TEST(AlsaSend, NoteHeldOnAVanishedPortIsEndedByAllNotesOffWithoutAnError) {
  REQUIRE_SEQUENCER();
  SendRig rig;
  RawMidi card(1);
  ASSERT_TRUE(card.ok());
  auto synth = std::make_unique<Peer>("Soft Synth", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
  rig.model->refreshPorts();
  const auto soft = rig.output("Soft Synth");
  ASSERT_TRUE(soft);
  rig.model->setSendDestinationID(soft->uniqueID);
  rig.model->playNotes({60});
  EXPECT_EQ(synth->read(1, 5s).size(), 1u);
  ASSERT_EQ(rig.model->heldNotes().size(), 1u);

  synth.reset();  // the other program quits
  rig.model->refreshPorts();
  ASSERT_FALSE(rig.output("Soft Synth"));
  const auto card1 = rig.output("VirMIDI 1-0");
  ASSERT_TRUE(card1);
  rig.model->setSendDestinationID(card1->uniqueID);
  rig.model->allNotesOff();
  EXPECT_TRUE(rig.model->heldNotes().empty());
  EXPECT_FALSE(rig.model->engineError());
  ASSERT_GE(rig.model->sentLog().size(), 2u);
  EXPECT_EQ(rig.model->sentLog()[0].detail, "All Notes Off \u00B7 16 ch");
  EXPECT_EQ(rig.model->sentLog()[1].kind, MessageKind::noteOff);
  // The panic still reaches the destination that is there.
  EXPECT_EQ(SendRig::read(card, 32, 10s).size(), 32u);
}

}  // namespace
}  // namespace korvane::alsatest

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
