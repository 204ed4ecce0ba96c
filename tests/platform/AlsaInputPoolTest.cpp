// Reading a client's input pool from /proc/asound/seq/clients, on samples in
// the kernel's own format (Linux 6.1, where the client line ends in "[User
// Legacy]", and earlier kernels' "[User]").
#include "platform/midi/alsa/AlsaInputPool.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::midi::alsa {
namespace {

// As Linux 6.1 prints it with Korvane as client 128 after a flood.
const char* const linux61 = R"(Client info
  cur  clients : 6
  peak clients : 6
  max  clients : 192

Client   0 : "System" [Kernel Legacy]
  Port   0 : "Timer" (Rwe-)
  Port   1 : "Announce" (R-e-)
Client  14 : "Midi Through" [Kernel Legacy]
  Port   0 : "Midi Through Port-0" (RWe-)
Client 128 : "Korvane" [User Legacy]
  Port   0 : "Announcements" (-We-)
    Connected From: 0:1
  Port   1 : "Input" (-We-)
    Connected From: 129:0
  Output pool :
    Pool size          : 500
    Cells in use       : 0
    Peak cells in use  : 0
    Alloc success      : 0
    Alloc failures     : 0
  Input pool :
    Pool size          : 2000
    Cells in use       : 10
    Peak cells in use  : 2000
    Alloc success      : 2010
    Alloc failures     : 3000
Client 129 : "Flooder" [User Legacy]
  Port   0 : "out" (R-e-)
    Connecting To: 128:1
  Output pool :
    Pool size          : 500
    Cells in use       : 0
    Peak cells in use  : 0
    Alloc success      : 0
    Alloc failures     : 0
  Input pool :
    Pool size          : 200
    Cells in use       : 0
    Peak cells in use  : 0
    Alloc success      : 7
    Alloc failures     : 1
)";

std::optional<InputPoolCounts> parse(const std::string& text, int client) {
  InputPoolParser parser(client);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    parser.line(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  return parser.counts();
}

TEST(AlsaInputPool, TheClientsInputPoolIsFoundInTheKernelsListing) {
  struct Case {
    const char* what;
    std::string text;
    int client;
    std::optional<InputPoolCounts> counts;
  };
  const std::string olderKernel = R"(Client  20 : "Virtual Raw MIDI 1-0" [Kernel]
  Port   0 : "VirMIDI 1-0" (RWeX)
Client 130 : "Korvane" [User]
  Port   0 : "Input" (-We-)
  Input pool :
    Pool size          : 2000
    Cells in use       : 0
    Peak cells in use  : 1500
    Alloc success      : 1500
    Alloc failures     : 0
)";
  const std::string wrapped = R"(Client 128 : "Korvane" [User UMP MIDI1]
  Input pool :
    Pool size          : 2000
    Cells in use       : 3
    Peak cells in use  : 2000
    Alloc success      : -2147483646
    Alloc failures     : -1
)";
  const std::string portNamedLikeACount = R"(Client 128 : "Korvane" [User Legacy]
  Port   0 : "Alloc failures     : 99" (-We-)
  Input pool :
    Pool size          : 2000
    Cells in use       : 0
    Peak cells in use  : 0
    Alloc success      : 5
    Alloc failures     : 0
)";
  const std::string twice = std::string(linux61) + "Client 128 : \"Korvane\" [User Legacy]\n";
  const std::string noFailuresLine = R"(Client 128 : "Korvane" [User Legacy]
  Input pool :
    Cells in use       : 0
    Alloc success      : 5
)";
  const Case cases[] = {
      {"Linux 6.1: ours, not the next client's", linux61, 128, InputPoolCounts{10, 2010, 3000}},
      {"the next client", linux61, 129, InputPoolCounts{0, 7, 1}},
      {"a kernel client has no input pool", linux61, 14, std::nullopt},
      {"client 12 is not client 128", linux61, 12, std::nullopt},
      {"an earlier kernel, no output pool", olderKernel, 130, InputPoolCounts{0, 1500, 0}},
      {"wrapped ints keep their bits", wrapped, 128, InputPoolCounts{3, 0x80000002u, 0xFFFFFFFFu}},
      {"a port's name is not a count", portNamedLikeACount, 128, InputPoolCounts{0, 5, 0}},
      {"the client twice", twice, 128, std::nullopt},
      {"a count missing", noFailuresLine, 128, std::nullopt},
      {"nothing", "", 128, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text, c.client), c.counts) << c.what;
}

TEST(AlsaInputPool, TheFileIsReadThroughASmallBuffer) {
  char path[] = "/tmp/korvane-seq-clients-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  // A port name longer than the buffer is skipped whole, even where it looks like a count.
  const std::string text = std::string(linux61).insert(std::string(linux61).find("  Output pool"),
                                                       "  Port   2 : \"" + std::string(200, 'x') +
                                                           " Client 128 : \" (-We-)\n");
  ASSERT_EQ(write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(file);
  std::array<char, 64> buffer{};
  EXPECT_EQ(readInputPool(path, 128, buffer), (InputPoolCounts{10, 2010, 3000}));
  std::remove(path);
  EXPECT_EQ(readInputPool(path, 128, buffer), std::nullopt) << "a file that isn't there";
}

// The kernel's side of an input pool, as far as its counts go, and the
// number of events it really lost.
struct KernelPool {
  static constexpr std::uint32_t size = 2000;
  InputPoolCounts counts;
  std::uint64_t reallyLost = 0;

  // `n` one-cell events come; those the full pool refuses are lost.
  void arrive(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (counts.cellsInUse < size) {
        ++counts.cellsInUse;
        ++counts.allocSuccess;
      } else {
        ++counts.allocFailures;
        ++reallyLost;
      }
    }
  }
  void read(std::uint32_t n, InputLossCount& loss) {
    counts.cellsInUse -= n;
    for (std::uint32_t i = 0; i < n; ++i) loss.took(1);
  }
  // The reader learns of the overflow: the queue is thrown away.
  void throwAway() {
    reallyLost += counts.cellsInUse;
    counts.cellsInUse = 0;
  }
};

// Overflows whose counts can or can't be read, in turn: each lost event is
// counted once, an unreadable overflow counts as one until the next reading,
// and that reading makes the count exact again.
TEST(AlsaInputPool, AnOverflowWhoseCountsCantBeReadIsSettledByTheNextReading) {
  struct Case {
    const char* what;
    std::vector<bool> readable;  // per overflow
  };
  const Case cases[] = {
      {"read, unreadable, read", {true, false, true}},
      {"unreadable at the first", {false, true}},
      {"two unreadable in a row", {true, false, false, true}},
      {"every one read", {true, true, true}},
  };
  for (const Case& c : cases) {
    KernelPool pool;
    InputLossCount loss;
    std::uint64_t lostAtLastReading = 0, unread = 0;
    for (std::size_t i = 0; i < c.readable.size(); ++i) {
      pool.arrive(10);
      pool.read(10, loss);
      pool.arrive(KernelPool::size + 300 + static_cast<std::uint32_t>(i));  // fills the pool, then refused
      pool.throwAway();
      pool.arrive(7);  // came after the overflow, before its counts are read
      if (c.readable[i]) {
        loss.overflowed(pool.counts);
        lostAtLastReading = pool.reallyLost;
        unread = 0;
      } else {
        loss.overflowed(std::nullopt);
        ++unread;
      }
      pool.read(7, loss);
      const std::string step = std::string(c.what) + ", overflow " + std::to_string(i + 1);
      EXPECT_EQ(loss.lost(), lostAtLastReading + unread) << step;
      EXPECT_EQ(loss.exact(), unread == 0) << step;
    }
    EXPECT_EQ(loss.lost(), pool.reallyLost) << c.what;
    EXPECT_EQ(loss.overflows(), c.readable.size()) << c.what;
  }
}

// A pool made anew can't tell what the old one lost unseen: that stays a
// minimum, and what the new one loses is added to it.
TEST(AlsaInputPool, AnUnreadOverflowOfAPoolMadeAnewStaysAMinimum) {
  InputLossCount loss;
  loss.overflowed(std::nullopt);
  loss.restart();
  KernelPool pool;
  pool.arrive(KernelPool::size + 5);
  pool.throwAway();
  loss.overflowed(pool.counts);
  EXPECT_EQ(loss.lost(), 1 + pool.reallyLost);
  EXPECT_FALSE(loss.exact());
}

// The count and its exactness are read as one: a reading taken the moment a
// new count is published (the engine drains while the receive thread counts)
// never calls a count holding a stand-in loss exact, nor a settled one a minimum.
TEST(AlsaInputPool, AReadingTakenWhileTheCountChangesSaysWhetherThatCountIsExact) {
  KernelPool pool;
  InputLossCount loss;
  std::vector<LostInput> seen;
  const std::function<void()> drainNow = [&] { seen.push_back(loss.reading()); };
  loss.setPublishHook(&drainNow);
  auto overflow = [&](bool readable) {
    pool.arrive(KernelPool::size + 40);
    pool.throwAway();
    loss.overflowed(readable ? std::optional(pool.counts) : std::nullopt);
  };
  struct Step {
    const char* what;
    bool readable;
  };
  const Step steps[] = {{"a loss counted", true}, {"a stand-in loss", false}, {"the stand-in settled", true}};
  for (const Step& step : steps) {
    seen.clear();
    overflow(step.readable);
    const LostInput now{loss.lost(), loss.exact()};
    ASSERT_FALSE(seen.empty()) << step.what;
    for (const LostInput& reading : seen) {
      EXPECT_EQ(reading.exact, now.exact) << step.what << ": a reading of " << reading.count;
      EXPECT_EQ(reading.count, now.count) << step.what;
    }
  }
  EXPECT_EQ(loss.lost(), pool.reallyLost);
  EXPECT_TRUE(loss.exact());
  loss.setPublishHook(nullptr);
}

TEST(AlsaInputPool, AnEventTakesOneCellAndOnePerTwentyEightBytesOfData) {
  EXPECT_EQ(poolCellsOf(false, 0), 1u);
  EXPECT_EQ(poolCellsOf(true, 1), 2u);
  EXPECT_EQ(poolCellsOf(true, 28), 2u);
  EXPECT_EQ(poolCellsOf(true, 29), 3u);
  EXPECT_EQ(poolCellsOf(true, 256), 11u);
}

}  // namespace
}  // namespace korvane::midi::alsa
