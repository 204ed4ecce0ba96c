// Notes with hold, latch and timed lengths, tokens, pads,
// controllers, the sent log, panic and All Notes Off.
#include "tests/model/MonitorFixture.h"

namespace korvane::monitortest {
namespace {

// Fixture whose Send destination is the synth endpoint, so each test's notes and controllers go
// there unless the test changes it.
class Send : public MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    model->setSendDestinationID(uid(synth));
  }
  // Words the fixture's services recorded for the synth, oldest first, the opposite order to the
  // sent log.
  std::vector<std::uint32_t> sent() { return services.sentTo(synth); }
  // Keeps only each log entry's detail text, so tests can compare what the log shows without ids
  // or bytes.
  std::vector<std::string> details() {
    std::vector<std::string> list;
    for (const auto& e : model->sentLog()) list.push_back(e.detail);
    return list;  // newest first
  }
};

// A hold-length note stays held until released through its HeldNote, so the synth gets one note-on
// and later one note-off. The logged note-off shows velocity 0, and its bytes 0x80, 0x3C, 0x00
// match the end of the word 0x20803C00.
TEST_F(Send, HoldNoteOnAndReleaseByToken) {
  model->playNotes({60});
  ASSERT_EQ(model->heldNotes().size(), 1u);
  // The HeldNote is copied here so the same value can be released twice below.
  const HeldNote held = model->heldNotes()[0];
  EXPECT_EQ(held.velocity, 100);
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{0x20903C64}));
  model->releaseHeldNote(held);
  model->releaseHeldNote(held);  // already released: nothing
  EXPECT_TRUE(model->heldNotes().empty());
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{0x20903C64, 0x20803C00}));
  EXPECT_EQ(details(), (std::vector<std::string>{"C4 \u00B7 vel 0", "C4 \u00B7 vel 100"}));
  EXPECT_EQ(model->sentLog()[0].kind, MessageKind::noteOff);
  EXPECT_EQ(model->sentLog()[0].bytes, (std::vector<std::uint8_t>{0x80, 0x3C, 0x00}));
  EXPECT_EQ(model->sentLog()[0].destination, "Synth");
  // Ids rise with each entry, so the newest entry (index 0) has the larger id.
  EXPECT_GT(model->sentLog()[0].id, model->sentLog()[1].id);
}

// With latch on, pressing a note that is already held releases it instead of playing it again.
TEST_F(Send, LatchSecondPressReleases) {
  model->setLatch(true);
  model->playNotes({60});
  model->playNotes({60});
  EXPECT_TRUE(model->heldNotes().empty());
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{0x20903C64, 0x20803C00}));
}

// With latch off, pressing a held note again sends its note-off and then a fresh note-on, and the
// held entry gets a larger token than before.
TEST_F(Send, LatchOffReplaysAHeldNoteWithANewToken) {
  model->playNotes({60});
  const auto first = model->heldNotes()[0].token;
  model->playNotes({60});
  ASSERT_EQ(model->heldNotes().size(), 1u);
  EXPECT_GT(model->heldNotes()[0].token, first);
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{0x20903C64, 0x20803C00, 0x20903C64}));
}

TEST_F(Send, PadsWithLatchAndDuplicates) {
  model->setLatch(true);
  model->playNotes({62});  // already held from the keyboard
  model->playNotes({60, 62, 64});
  // In a latched chord, notes already held toggle off while the others start, so 62 drops out.
  EXPECT_EQ(model->heldNoteNumbers(), (std::set<int>{60, 64}));
  model->playNotes({60, 62, 64});
  // The same chord again toggles every note, leaving only 62 held.
  EXPECT_EQ(model->heldNoteNumbers(), (std::set<int>{62}));
  model->setLatch(false);
  model->allNotesOff();
  model->playNotes({70, 70, 128, -1});  // twice: played, released, played; 128 and -1 skipped
  EXPECT_EQ(model->heldNotes().size(), 1u);
  // The 8 earlier words are: 62 on (1); 60 on, 62 off, 64 on (4); 60 off, 62 on, 64 off (7); and
  // All Notes Off releasing 62 (8). Then come 32 panic words and the three for 70, while 128 and
  // -1 send nothing.
  EXPECT_EQ(sent().size(), 8u + 32u + 3u);  // 8 before, panic, then on, off, on
}

// Velocity is clamped to 1..127 before sending: 0 becomes 1 and 200 becomes 127. The log and the
// held velocities show the clamped values, not the ones that were set.
TEST_F(Send, VelocityClampedAndShownAsSent) {
  model->setVelocity(0);
  model->playNotes({61});
  model->setVelocity(200);
  model->playNotes({62});
  EXPECT_EQ(details(), (std::vector<std::string>{"D4 \u00B7 vel 127", "C\u266F4 \u00B7 vel 1"}));
  EXPECT_EQ(model->heldVelocities(), (std::map<int, int>{{61, 1}, {62, 127}}));
}

// With a 100 ms length the note starts out held, and its timer later sends the note-off, so the
// synth gets exactly one on and one off.
TEST_F(Send, TimedNoteIsReleasedByItsTimerAndOnlyOnce) {
  model->setNoteLength(NoteLength::ms100);
  model->playNotes({60});
  EXPECT_EQ(model->heldNotes().size(), 1u);
  EXPECT_TRUE(spinUntil([&] { return model->heldNotes().empty(); }));
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{0x20903C64, 0x20803C00}));
  // All Notes Off before the timer: the note-off goes at once, the timer then does nothing.
  model->playNotes({61});
  model->allNotesOff();
  // Words are counted after the panic, and the spin past the released note's timer must add none.
  const auto count = sent().size();
  ASSERT_TRUE(spinPastTimersOf(100));
  EXPECT_EQ(sent().size(), count);
  // The panic is still the newest entry, so the timer also logged nothing after it.
  EXPECT_EQ(model->sentLog()[0].detail, "All Notes Off \u00B7 16 ch");
}

// The model is destroyed before the note's timer fires, so the note-on stays the only word sent
// and the timer must not reach the destroyed model.
TEST_F(Send, TimedReleaseAfterTheModelIsGoneSendsNothing) {
  model->setNoteLength(NoteLength::ms100);
  model->playNotes({60});
  model.reset();
  ASSERT_TRUE(spinPastTimersOf(100));
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{0x20903C64}));
}

// The test note is added as a second held note even with latch on. Only the test note is released
// by its timer, leaving the latched 60 held.
TEST_F(Send, TestNoteIgnoresLatchAndIsReleasedAfter300ms) {
  model->setLatch(true);
  model->playNotes({60});
  model->sendTestNote();
  EXPECT_EQ(model->heldNotes().size(), 2u);
  EXPECT_TRUE(spinUntil([&] { return model->heldNotes().size() == 1; }));
}

// Controller number 300 is clamped to 127 and value -5 to 0. Channel 3 appears as status byte
// 0xB2, so Send channels count from 1 while the status nibble counts from 0.
TEST_F(Send, ControlChangeClampedWithItsEntry) {
  model->setCcNumber(300);
  model->setCcValue(-5);
  model->setSendChannel(3);
  model->sendCC();
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{0x20B27F00}));
  EXPECT_EQ(details(), (std::vector<std::string>{"CC 127 \u00B7 0"}));
  EXPECT_EQ(model->sentLog()[0].bytes, (std::vector<std::uint8_t>{0xB2, 0x7F, 0x00}));
  // After tickAfter(0.01), the synth that just received the controller is the only active output.
  tickAfter(0.01);
  EXPECT_EQ(model->activeOutputs(), (UniqueIDSet{uid(synth)}));
}

// Without a Send destination, notes, controllers and the test note are dropped and nothing is
// logged.
TEST_F(Send, NoDestinationSendsNothing) {
  model->setSendDestinationID(std::nullopt);
  model->playNotes({60});
  model->sendCC();
  model->sendTestNote();
  EXPECT_TRUE(model->sentLog().empty());
  model->allNotesOff();  // still runs, with an empty destination name
  ASSERT_EQ(model->sentLog().size(), 1u);
  EXPECT_EQ(model->sentLog()[0].destination, "");
}

// clearSent empties only the services' record. The model's sent log still holds the two note-ons,
// so five details are expected.
TEST_F(Send, AllNotesOffReleasesPanicsOnceAndLogs) {
  install({route(keys, synth), route(keys, other)});
  model->playNotes({60, 64});
  services.clearSent();
  model->allNotesOff();
  const auto texts = details();
  ASSERT_EQ(texts.size(), 5u);  // two note-ons, then two note-offs and the panic entry
  // Newest first: the panic was logged after both note-offs, and 60 was released before 64.
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
            (std::vector<std::string>{"All Notes Off \u00B7 16 ch", "E4 \u00B7 vel 0", "C4 \u00B7 vel 0"}));
  EXPECT_EQ(model->sentLog()[0].bytes, (std::vector<std::uint8_t>{0xB0, 0x7B, 0x00}));
  // Synth is both a routed output and the Send destination: one panic.
  EXPECT_EQ(sent().size(), 2u + 32u);
  // The second routed output gets only the 32 panic words, since the notes went to the Send
  // destination alone. Over 16 channels, 32 words is two per channel.
  EXPECT_EQ(services.sentTo(other).size(), 32u);
  // The two note-offs come first, so indexes 2 and 3 are the panic's first two words, and the
  // second matches the logged bytes 0xB0 0x7B 0x00.
  EXPECT_EQ(sent()[2], 0x20B04000u);
  EXPECT_EQ(sent()[3], 0x20B07B00u);
}

// A held note keeps the output it was played on. After the destination changes, its note-off still
// goes to the synth and is logged under the synth, and the new destination gets nothing.
TEST_F(Send, NoteOffNamesTheOutputTheNoteWasPlayedOn) {
  model->playNotes({60});
  const HeldNote held = model->heldNotes()[0];
  model->setSendDestinationID(uid(other));
  model->releaseHeldNote(held);
  EXPECT_EQ(model->sentLog()[0].destination, "Synth");
  EXPECT_EQ(services.sentTo(synth).size(), 2u);
  EXPECT_TRUE(services.sentTo(other).empty());
}

// The model's own virtual source is listed among the outputs with PortKind::app. Choosing it makes
// notes target OutputTarget::ownVirtualSource, and their log entries use its listed name.
TEST_F(Send, OwnVirtualSourceIsTheTargetOfItsNotes) {
  const EndpointInfo* own = nullptr;
  for (const auto& output : model->outputs())
    if (output.kind == PortKind::app) own = &output;
  ASSERT_NE(own, nullptr);
  model->setSendDestinationID(own->uniqueID);
  model->playNotes({60});
  EXPECT_EQ(model->heldNotes()[0].target, OutputTarget::ownVirtualSource());
  model->releaseHeldNote(model->heldNotes()[0]);
  EXPECT_EQ(model->sentLog()[0].destination, own->name);
}

// The log keeps the newest 200 entries. 201 sends get ids 0 to 200 and id 0 is dropped, so the
// front is 200 and the back is 1. Clearing the log keeps the counter, so the next id is 201.
TEST_F(Send, SentLogKeeps200AndIDsKeepRising) {
  for (int i = 0; i < 201; ++i) model->sendCC();
  ASSERT_EQ(model->sentLog().size(), 200u);
  EXPECT_EQ(model->sentLog().front().id, 200);
  EXPECT_EQ(model->sentLog().back().id, 1);
  model->clearSentLog();
  model->sendCC();
  EXPECT_EQ(model->sentLog().front().id, 201);
}

// An octave shift past the ends stops at the limit: 90 shifted up stops at 96, and 5 shifted down
// stops at 0.
TEST_F(Send, ShiftOctaveStaysWithin0And96) {
  model->setKeyboardBaseNote(90);
  model->shiftOctave(1);
  EXPECT_EQ(model->keyboardBaseNote(), 96);
  model->setKeyboardBaseNote(5);
  model->shiftOctave(-1);
  EXPECT_EQ(model->keyboardBaseNote(), 0);
}

}  // namespace
}  // namespace korvane::monitortest
