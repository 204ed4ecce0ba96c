// Part 2.107: sending and the sent log.
#include <algorithm>
#include <array>

#include "engine/TextForms.h"
#include "model/AppModel.h"

namespace korvane {

namespace {

// The sent log never holds more than this many entries; addSentEntry trims to it before adding.
constexpr std::size_t sentLogLimit = 200;

// Adds status, data1 and data2 into the low three bytes under a fixed top byte, so each value must
// stay below 256. Callers keep data at 0–127 and status at most 0xBF. For example, status 0x90,
// note 60 (0x3C) and velocity 100 (0x64) give 0x20903C64.
std::uint32_t channelVoiceWord(std::uint32_t status, std::uint32_t data1, std::uint32_t data2) {
  return 0x20000000u + status * 0x10000u + data1 * 0x100u + data2;
}

}  // namespace

// Null when no destination is chosen, or when the chosen uniqueID is no longer among outputs_.
// Every send entry point returns early on null.
const EndpointInfo* AppModel::sendDestination() const {
  if (!sendDestinationID_) return nullptr;
  for (const auto& output : outputs_) {
    if (output.uniqueID == *sendDestinationID_) return &output;
  }
  return nullptr;
}

// Also used in reverse by releaseHeldNote, which compares each output's target with a held note's
// target to find its name.
OutputTarget AppModel::targetFor(const EndpointInfo& output) {
  return output.kind == PortKind::app ? OutputTarget::ownVirtualSource() : OutputTarget::toEndpoint(output.ref);
}

// A note matches a held one by note, channel and target together. With latch on, a second press
// releases the note and sends no new note-on. Otherwise a held copy is released first, so the new
// note-on never stacks on an old one.
void AppModel::playNotes(const std::vector<int>& notes) {
  const EndpointInfo* destination = sendDestination();
  if (destination == nullptr) return;
  const OutputTarget target = targetFor(*destination);
  const std::string destinationName = destination->name;
  // An out-of-range channel is pulled to the edge: 0 becomes 1 and 20 becomes 16.
  const int channel = std::clamp(sendChannel_, 1, 16);
  for (const int note : notes) {
    if (note < 0 || note > 127) continue;
    // The token is taken even when latch ends up only releasing, so tokens are unique but not
    // contiguous.
    const HeldNote played{note, channel, target, nextNoteToken_++, 0};
    std::optional<HeldNote> existing;
    for (const auto& held : heldNotes_) {
      if (held.note == note && held.channel == channel && held.target == target) {
        existing = held;
        break;
      }
    }
    if (latch_) {
      if (existing) {
        releaseHeldNote(*existing);
      } else {
        noteOn(played, destinationName);
      }
      continue;
    }
    if (existing) releaseHeldNote(*existing);
    noteOn(played, destinationName);
    // Hold leaves the note held until a latch press, a retrigger or allNotesOff releases it.
    if (noteLength_ != NoteLength::hold) timedRelease(rawValue(noteLength_), played);
  }
}

void AppModel::noteOn(const HeldNote& note, const std::string& destinationName) {
  // Velocity 0 would read as a note-off, so the floor is 1. The clamped value is stored in the
  // held copy for heldVelocities.
  const int velocity = std::clamp(velocity_, 1, 127);
  // Channel 10 gives status 0x99.
  const auto status = static_cast<std::uint32_t>(0x90 + (note.channel - 1));
  const std::array<std::uint32_t, 1> word = {
      channelVoiceWord(status, static_cast<std::uint32_t>(note.note), static_cast<std::uint32_t>(velocity))};
  engine_->send(word, note.target);
  HeldNote held = note;
  held.velocity = velocity;
  heldNotes_.push_back(held);
  emit heldNotesChanged();
  markOutputActivity();
  addSentEntry(MessageKind::noteOn,
               noteName(note.note, middleCIsC4() ? MiddleC::c4 : MiddleC::c3) + " · vel " + std::to_string(velocity),
               {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(note.note),
                static_cast<std::uint8_t>(velocity)},
               destinationName);
}

void AppModel::releaseHeldNote(const HeldNote& held) {
  const auto found = std::find_if(heldNotes_.begin(), heldNotes_.end(),
                                  [&](const HeldNote& candidate) { return candidate.token == held.token; });
  // Lookup is by token, not note number. When a timer fires for a note that latch, a retrigger or
  // allNotesOff already released, nothing matches and no second note-off goes out.
  if (found == heldNotes_.end()) return;
  // The note is copied because erase invalidates found.
  const HeldNote note = *found;
  heldNotes_.erase(found);
  emit heldNotesChanged();
  const auto status = static_cast<std::uint32_t>(0x80 + (note.channel - 1));
  const std::array<std::uint32_t, 1> word = {channelVoiceWord(status, static_cast<std::uint32_t>(note.note), 0)};
  engine_->send(word, note.target);
  // The entry names the output the note-off actually went to: the held note's
  // target, not whatever the Send destination is now.
  std::string destinationName;
  // If no listed output maps to that target any more, the name stays empty.
  for (const auto& output : outputs_) {
    if (targetFor(output) == note.target) {
      destinationName = output.name;
      break;
    }
  }
  addSentEntry(MessageKind::noteOff, noteName(note.note, middleCIsC4() ? MiddleC::c4 : MiddleC::c3) + " · vel 0",
               {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(note.note), 0}, destinationName);
}

// A negative length fires as soon as the event loop runs.
void AppModel::timedRelease(int milliseconds, const HeldNote& held) {
  // The model is the timer's context: a release after the model is gone never runs.
  QTimer::singleShot(std::max(milliseconds, 0), Qt::PreciseTimer, this, [this, held] { releaseHeldNote(held); });
}

void AppModel::sendTestNote() {
  const EndpointInfo* destination = sendDestination();
  if (destination == nullptr) return;
  // Always note 60, released after 300 ms, regardless of latch and note length.
  const HeldNote note{60, std::clamp(sendChannel_, 1, 16), targetFor(*destination), nextNoteToken_++, 0};
  noteOn(note, destination->name);
  timedRelease(300, note);
}

void AppModel::sendCC() {
  const EndpointInfo* destination = sendDestination();
  if (destination == nullptr) return;
  // Channel, controller number and value are each clamped, so every byte stays 0–127 apart from
  // the status.
  const auto status = static_cast<std::uint32_t>(0xB0 + (std::clamp(sendChannel_, 1, 16) - 1));
  const auto number = static_cast<std::uint32_t>(std::clamp(ccNumber_, 0, 127));
  const auto value = static_cast<std::uint32_t>(std::clamp(ccValue_, 0, 127));
  const std::array<std::uint32_t, 1> word = {channelVoiceWord(status, number, value)};
  engine_->send(word, targetFor(*destination));
  markOutputActivity();
  addSentEntry(MessageKind::controlChange, "CC " + std::to_string(number) + " · " + std::to_string(value),
               {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(number),
                static_cast<std::uint8_t>(value)},
               destination->name);
}

void AppModel::allNotesOff() {
  // The list is copied first because releaseHeldNote erases from heldNotes_ while the loop runs.
  const HeldNoteList held = heldNotes_;
  for (const auto& note : held) releaseHeldNote(note);
  setIncomingNotes({});
  const EndpointInfo* destination = sendDestination();
  auto targets = compileRoutes().allTargets();
  // The panic also reaches the Send destination when no route leads there.
  if (destination != nullptr) targets.insert(targetFor(*destination));
  sendPanic(targets, *engine_);
  addSentEntry(MessageKind::controlChange, "All Notes Off · 16 ch", {0xB0, 0x7B, 0x00},
               destination != nullptr ? destination->name : std::string());
}

void AppModel::addSentEntry(MessageKind kind, std::string detail, std::vector<std::uint8_t> bytes,
                            std::string destination) {
  // Newest first: the new entry goes in front, the oldest beyond 200 drop off the end.
  if (sentLog_.size() >= sentLogLimit) sentLog_.resize(sentLogLimit - 1);
  sentLog_.push_back(SentEntry{nextSentID_++, now(), kind, std::move(detail), std::move(bytes), std::move(destination)});
  std::rotate(sentLog_.begin(), sentLog_.end() - 1, sentLog_.end());
  emit sentLogChanged();
}

void AppModel::markOutputActivity() {
  // This stamps the Send destination, not the note's own target; updateActivity reads these stamps
  // for the active outputs.
  if (sendDestinationID_) outputLastActivity_[*sendDestinationID_] = now();
}

void AppModel::clearSentLog() {
  sentLog_.clear();
  emit sentLogChanged();
}

std::set<int> AppModel::heldNoteNumbers() const {
  std::set<int> numbers;
  // The same note held on two channels or targets appears once.
  for (const auto& held : heldNotes_) numbers.insert(held.note);
  return numbers;
}

std::map<int, int> AppModel::heldVelocities() const {
  std::map<int, int> velocities;
  for (const auto& held : heldNotes_) {
    auto [it, inserted] = velocities.emplace(held.note, held.velocity);
    // Duplicates keep the highest velocity: note 60 held at 80 and at 100 gives 100.
    if (!inserted) it->second = std::max(it->second, held.velocity);
  }
  return velocities;
}

// Base 90 shifted up by one octave would be 102 and is held at 96.
void AppModel::shiftOctave(int n) { setKeyboardBaseNote(std::clamp(keyboardBaseNote_ + 12 * n, 0, 96)); }

}  // namespace korvane
