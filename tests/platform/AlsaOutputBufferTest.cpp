// The ALSA layer's output buffer against a stand-in for the kernel's write():
// events are taken one by one until one is refused; the refused event has
// still reached the listeners that had room (as the kernel's delivery to
// several subscribers does), so writing it again would double it for them.
#include "platform/midi/alsa/AlsaOutputBuffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

namespace korvane::midi::alsa {
namespace {

snd_seq_event_t note(int number) {
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  snd_seq_ev_set_noteon(&event, 0, number, 100);
  return event;
}

// What the listeners heard, by note number (SysEx: 1000 + its length).
struct Kernel {
  std::set<int> refuses;  // events refused (once each) at their first write
  int refuseErrno = EAGAIN;
  bool interruptFirst = false;
  std::vector<int> heard;
  int writes = 0;

  ssize_t write(const std::uint8_t* bytes, std::size_t length) {
    ++writes;
    if (interruptFirst) {
      interruptFirst = false;
      return -EINTR;
    }
    std::size_t taken = 0;
    while (taken < length) {
      snd_seq_event_t event;
      std::memcpy(&event, bytes + taken, sizeof event);
      const int id = event.type == SND_SEQ_EVENT_SYSEX ? 1000 + static_cast<int>(event.data.ext.len)
                                                       : event.data.note.note;
      heard.push_back(id);  // the listeners with room have it, refused or not
      if (refuses.erase(id) != 0) return taken == 0 ? -refuseErrno : static_cast<ssize_t>(taken);
      taken += OutputBuffer::lengthOf(event);
    }
    return static_cast<ssize_t>(taken);
  }
};

struct Written {
  std::vector<int> heard;
  std::vector<int> refusals;  // the errors reported, one per refused event
  int writes = 0;
};

Written writeAll(const std::vector<snd_seq_event_t>& events, Kernel kernel) {
  OutputBuffer buffer(4096);
  for (const auto& event : events) EXPECT_TRUE(buffer.add(event));
  Written written;
  buffer.flush([&](const std::uint8_t* bytes, std::size_t length) { return kernel.write(bytes, length); },
               [&](int error) { written.refusals.push_back(error); });
  EXPECT_TRUE(buffer.empty());
  written.heard = kernel.heard;
  written.writes = kernel.writes;
  return written;
}

TEST(AlsaOutputBuffer, ARefusedEventIsNeverWrittenTwice) {
  struct Case {
    const char* what;
    std::set<int> refuses;
    std::vector<int> refusals;
  };
  const Case cases[] = {
      {"none refused: one write", {}, {}},
      {"the first refused", {1}, {-EAGAIN}},
      {"one in the middle: the write stops short", {3}, {0}},
      {"the last", {6}, {0}},
      {"several", {2, 3, 5}, {0, -EAGAIN, 0}},
  };
  for (const Case& c : cases) {
    std::vector<snd_seq_event_t> events;
    for (int n = 1; n <= 6; ++n) events.push_back(note(n));
    Kernel kernel;
    kernel.refuses = c.refuses;
    const Written written = writeAll(events, kernel);
    EXPECT_EQ(written.heard, (std::vector<int>{1, 2, 3, 4, 5, 6})) << c.what;
    EXPECT_EQ(written.refusals, c.refusals) << c.what;
  }
  Kernel kernel;
  EXPECT_EQ(writeAll({note(1), note(2)}, kernel).writes, 1) << "everything in one write";
}

TEST(AlsaOutputBuffer, VariableLengthEventsAreSteppedOverWhole) {
  std::vector<std::uint8_t> bytes(300, 0x11);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  snd_seq_event_t sysex;
  snd_seq_ev_clear(&sysex);
  snd_seq_ev_set_sysex(&sysex, static_cast<unsigned>(bytes.size()), bytes.data());
  EXPECT_EQ(OutputBuffer::lengthOf(sysex), sizeof(snd_seq_event_t) + 300);
  Kernel kernel;
  kernel.refuses = {1300};
  const Written written = writeAll({note(1), sysex, note(2), sysex, note(3)}, kernel);
  // The first SysEx is refused (and counted once); the second, the same
  // length, goes through, as does everything after.
  EXPECT_EQ(written.heard, (std::vector<int>{1, 1300, 2, 1300, 3}));
  EXPECT_EQ(written.refusals, (std::vector<int>{0}));
}

TEST(AlsaOutputBuffer, AnInterruptedWriteIsWrittenAgainAndAGoneDestinationReportsItsError) {
  Kernel interrupted;
  interrupted.interruptFirst = true;
  const Written again = writeAll({note(1), note(2)}, interrupted);
  EXPECT_EQ(again.heard, (std::vector<int>{1, 2}));
  EXPECT_TRUE(again.refusals.empty());

  Kernel gone;
  gone.refuses = {1};
  gone.refuseErrno = ENOENT;
  EXPECT_EQ(writeAll({note(1), note(2)}, gone).refusals, (std::vector<int>{-ENOENT}));
}

TEST(AlsaOutputBuffer, AFullBufferRefusesTheEventThatDoesNotFit) {
  OutputBuffer buffer(2 * sizeof(snd_seq_event_t));
  EXPECT_TRUE(buffer.add(note(1)));
  EXPECT_TRUE(buffer.add(note(2)));
  EXPECT_FALSE(buffer.add(note(3)));
  EXPECT_EQ(buffer.size(), 2 * sizeof(snd_seq_event_t));
}

}  // namespace
}  // namespace korvane::midi::alsa
