#include "platform/midi/alsa/AlsaReceiver.h"

#include "platform/midi/alsa/AlsaEventConversion.h"
#include "platform/midi/alsa/AlsaPortIdentity.h"

#include <alloca.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

namespace korvane::midi::alsa {

namespace {

constexpr std::size_t batchWords = 16384;
// The library rounds the size asked for up to whole events.
constexpr std::size_t libraryInputBufferBytes =
    (AlsaReceiver::inputBufferBytes + sizeof(snd_seq_event_t) - 1) / sizeof(snd_seq_event_t) * sizeof(snd_seq_event_t);
constexpr std::size_t eventsPerRead = libraryInputBufferBytes / sizeof(snd_seq_event_t);
// Events taken from the kernel but not yet handled: the receive thread reads
// again after every `handledPerRead` events, so a burst waits here rather than
// in the kernel's queue, which throws everything away when it overflows.
constexpr std::size_t pendingEvents = 8 * eventsPerRead;
constexpr std::size_t pendingDataBytes = 4 * libraryInputBufferBytes;
constexpr std::size_t handledPerRead = 256;
// A batch this big means a burst; the receive thread then keeps looking for
// more input this long before it waits.
constexpr std::size_t burstBatchEvents = 32;
constexpr HostTime burstLingerNanoseconds = 500'000;

bool isAnnouncement(unsigned type) {
  return type >= SND_SEQ_EVENT_CLIENT_START && type <= SND_SEQ_EVENT_PORT_UNSUBSCRIBED;
}

// Left untouched above the stack's end: room for the frame that touches and
// for a signal handler's, which may run meanwhile.
constexpr std::size_t stackReserveBytes = 32 * 1024;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

}  // namespace

// The stack may be smaller than what is asked for (`ulimit -s`, a thread made
// with a small one): only what it has below this frame is touched, short of
// the reserve, never its guard page.
[[gnu::noinline]] void touchStack(std::size_t bytes) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* lowest = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
  pthread_attr_destroy(&attributes);
  const auto end = reinterpret_cast<std::uintptr_t>(lowest);
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (!known || here < end + stackReserveBytes) return;
  bytes = std::min(bytes, here - end - stackReserveBytes);
  auto* const area = static_cast<volatile std::uint8_t*>(alloca(bytes));
  for (std::size_t i = 0; i < bytes; i += 1024) area[i] = 0;
}

HostTime monotonicHostTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<HostTime>(now.tv_sec) * 1000000000u + static_cast<HostTime>(now.tv_nsec);
}

// The receive thread's preallocated state: the events read but not yet
// handled (a ring, with their arrival times and, for SysEx, their bytes), the
// list being built (consecutive events from one source to one port) and the
// SysEx packer per source and port.
struct AlsaReceiver::Batch {
  std::vector<snd_seq_event_t> pending = std::vector<snd_seq_event_t>(pendingEvents);
  std::vector<HostTime> arrival = std::vector<HostTime>(pendingEvents);
  // The overflows counted before each event was read: a loss lies between
  // events whose counts differ.
  std::vector<std::uint64_t> lossesBefore = std::vector<std::uint64_t>(pendingEvents);
  std::size_t head = 0, count = 0;
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(pendingDataBytes);
  std::size_t dataUsed = 0;  // reset whenever the ring runs empty

  std::vector<std::uint32_t> storage = std::vector<std::uint32_t>(batchWords);
  EventListBuilder builder{std::span<std::uint32_t>(storage)};
  int sourceClient = -1, sourcePort = -1, destPort = -1;
  std::uint64_t listLossesBefore = 0;  // of the list being built
  // The packers with a SysEx open (a closed packer keeps nothing), by dest port << 16 | source address.
  std::vector<std::pair<std::uint32_t, SysExPacker>> openPackers;
  std::vector<char> procText = std::vector<char>(4096);  // for reading the kernel's counts

  Batch() {
    openPackers.resize(openSysExCapacity);
    openPackers.clear();
  }
  // The index of the open packer of `key`; the list's size when none is open.
  std::size_t openPacker(std::uint32_t key) const {
    std::size_t i = 0;
    while (i < openPackers.size() && openPackers[i].first != key) ++i;
    return i;
  }
  void forgetIfClosed(std::size_t i) {
    if (openPackers[i].second.open()) return;
    openPackers[i] = openPackers.back();
    openPackers.pop_back();
  }

  bool roomForARead() const {
    return pendingEvents - count >= eventsPerRead && pendingDataBytes - dataUsed >= libraryInputBufferBytes;
  }
};

void AlsaReceiver::start(snd_seq_t* seq, int clientNumber) {
  stop();
  // With transparent huge pages on ("always", as Debian has it), the kernel
  // merges the process's pages into huge ones in the background, holding its
  // memory map meanwhile, and a page fault of this thread waits for that, for
  // long enough that the kernel's queue overflows in a burst. Off for this
  // process, which gains nothing from them.
  prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  seq_ = seq;
  clientNumber_ = clientNumber;
  loss_.restart();
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopping_.store(false, std::memory_order_relaxed);
  inputBufferPrepared_ = false;
  thread_ = std::thread([this] { run(); });
}

void AlsaReceiver::stop() {
  if (thread_.joinable()) {
    stopping_.store(true, std::memory_order_relaxed);  // seen even while a flood keeps the thread from waiting
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (wakeFd_ >= 0) close(wakeFd_);
  wakeFd_ = -1;
}

// Routing runs on the receive thread: real-time scheduling where the system
// grants it (root, or an RLIMIT_RTPRIO as members of the audio group usually
// have), else quietly the normal priority.
void AlsaReceiver::raisePriority() {
  int wanted = priority;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0 &&
      limit.rlim_cur < static_cast<rlim_t>(wanted)) {
    wanted = static_cast<int>(limit.rlim_cur);  // as high as the limit allows
  }
  sched_param parameters{};
  parameters.sched_priority = wanted;
  // With a limit of 0 this succeeds only with CAP_SYS_NICE; EPERM leaves the thread as it is.
  realtime_.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0, std::memory_order_relaxed);
}

void AlsaReceiver::run() {
  raisePriority();
  touchStack(preparedStackBytes);
  taker_.prepareThread();
  Batch batch;
  std::vector<pollfd> fds(static_cast<std::size_t>(snd_seq_poll_descriptors_count(seq_, POLLIN)) + 1);
  const int seqFds = snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(fds.size() - 1), POLLIN);
  fds.resize(static_cast<std::size_t>(seqFds) + 1);
  fds.back() = pollfd{wakeFd_, POLLIN, 0};
  for (;;) {
    for (auto& fd : fds) fd.revents = 0;
    const int ready = poll(fds.data(), fds.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Never stop listening quietly: count the failure as lost input and try again.
      loss_.failedWait();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (fds.back().revents != 0) return;
    // In a burst, a thread that goes to sleep after each batch needs waking
    // for the next one, and a slow wake-up (a CPU in a deep idle state, a
    // virtual CPU the host has parked) lets the kernel's queue overflow.
    // So while batches come as big as only a program sending flat out makes
    // them, look for the next one a little while before waiting again; the
    // trickle of a keyboard or a clock never spins.
    while (drainInput(batch) >= burstBatchEvents && !stopping_.load(std::memory_order_relaxed)) {
      const HostTime until = monotonicHostTime() + burstLingerNanoseconds;
      int pending = 0;
      while (pending == 0 && monotonicHostTime() < until) {
        pending = snd_seq_event_input_pending(seq_, 1);  // a non-blocking read when the buffer is empty
        if (pending == -EAGAIN) pending = 0;
        if (pending == -ENOSPC) countOverflow(batch);
      }
      if (pending <= 0) break;
    }
  }
}

// Reads again after every few hundred events handled, so the kernel's queue
// is emptied far more often than it could fill; everything taken in is
// handled and routed before the thread waits again.
std::size_t AlsaReceiver::drainInput(Batch& batch) {
  bool portsChanged = false;
  std::size_t total = 0;
  takeIn(batch);
  while (batch.count > 0 && !stopping_.load(std::memory_order_relaxed)) {
    for (std::size_t handled = 0; handled < handledPerRead && batch.count > 0; ++handled, ++total) {
      const snd_seq_event_t& event = batch.pending[batch.head];
      if (isAnnouncement(event.type)) {
        portsChanged = taker_.announced(event) || portsChanged;
      } else {
        if (batch.lossesBefore[batch.head] != batch.listLossesBefore) {
          deliverList(batch);  // the lists before a loss go without it
          batch.listLossesBefore = batch.lossesBefore[batch.head];
        }
        addToList(batch, event, batch.arrival[batch.head]);
      }
      batch.head = (batch.head + 1) % pendingEvents;
      --batch.count;
    }
    if (batch.count == 0) batch.dataUsed = 0;
    deliverList(batch);
    takeIn(batch);
  }
  deliverList(batch);
  if (portsChanged) taker_.portsChanged();
  return total;
}

// Takes what one read of the kernel's queue gives (everything it holds) into
// the ring. The events of one read arrived together: they share its time.
void AlsaReceiver::takeIn(Batch& batch) {
  if (!batch.roomForARead()) return;
  snd_seq_event_t* event = nullptr;
  int result = snd_seq_event_input(seq_, &event);
  if (result == -ENOSPC) {  // the kernel threw its queue away; count it and read on
    countOverflow(batch);
    result = snd_seq_event_input(seq_, &event);
  }
  const HostTime arrived = monotonicHostTime();
  const std::uint64_t lossesBefore = loss_.overflows();
  if (!inputBufferPrepared_ && result >= 0 && event != nullptr) prepareInputBuffer(event);
  while (result >= 0) {
    if (event != nullptr) {
      loss_.took(poolCellsOf(snd_seq_ev_is_variable(event), event->data.ext.len));
      const std::size_t slot = (batch.head + batch.count) % pendingEvents;
      snd_seq_event_t& copy = batch.pending[slot];
      copy = *event;
      if (snd_seq_ev_is_variable(event)) {
        // The bytes live in the library's buffer until the next read: keep them with the event.
        const std::size_t length = std::min<std::size_t>(event->data.ext.len, pendingDataBytes - batch.dataUsed);
        std::memcpy(batch.data.data() + batch.dataUsed, event->data.ext.ptr, length);
        copy.data.ext.ptr = batch.data.data() + batch.dataUsed;
        copy.data.ext.len = static_cast<unsigned>(length);
        batch.dataUsed += length;
      }
      batch.arrival[slot] = arrived;
      batch.lossesBefore[slot] = lossesBefore;
      ++batch.count;
    }
    if (snd_seq_event_input_pending(seq_, 0) == 0) break;
    result = snd_seq_event_input(seq_, &event);
  }
}

// The library reads the kernel's queue into a buffer of its own, whose pages
// the kernel would touch first in the middle of a burst. The first event of
// a read sits at its start: from there, its pages, as many bytes as the
// library says it has, are made present (and kept so, where the limit of
// locked memory allows).
void AlsaReceiver::prepareInputBuffer(const snd_seq_event_t* first) {
  inputBufferPrepared_ = true;
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(first) & ~(pageSize - 1);
  const std::size_t length = reinterpret_cast<std::uintptr_t>(first) - start + snd_seq_get_input_buffer_size(seq_);
  void* const pages = reinterpret_cast<void*>(start);
  if (mlock(pages, length) != 0) madvise(pages, length, MADV_POPULATE_WRITE);
}

// The kernel threw our input queue away, and said so on this read: its
// counts are read right away, on this thread, while nothing else reads our queue.
void AlsaReceiver::countOverflow(Batch& batch) {
  loss_.overflowed(readInputPool(sequencerClientsFile, clientNumber_, batch.procText));
}

// Converts one event and adds its words to the list being built, which
// collects consecutive events from one source to one of our ports. SysEx
// bytes go through the packer of their source and port; any other message
// but a real-time one first closes that packer's open message.
void AlsaReceiver::addToList(Batch& batch, const snd_seq_event_t& event, HostTime arrived) {
  const int sourceClient = event.source.client, sourcePort = event.source.port, destPort = event.dest.port;
  if (sourceClient != batch.sourceClient || sourcePort != batch.sourcePort || destPort != batch.destPort) {
    deliverList(batch);
    batch.sourceClient = sourceClient;
    batch.sourcePort = sourcePort;
    batch.destPort = destPort;
  }
  auto sink = [&](std::span<const std::uint32_t> words) {
    if (!batch.builder.add(arrived, words)) {
      deliverList(batch);
      batch.builder.add(arrived, words);
    }
  };
  const std::uint32_t packerKey = (static_cast<std::uint32_t>(destPort) << 16) | addressKey(sourceClient, sourcePort);
  if (event.type == SND_SEQ_EVENT_SYSEX) {
    const auto* bytes = static_cast<const std::uint8_t*>(event.data.ext.ptr);
    std::size_t packer = batch.openPacker(packerKey);
    if (packer == batch.openPackers.size()) batch.openPackers.emplace_back(packerKey, SysExPacker());
    batch.openPackers[packer].second.feed(std::span<const std::uint8_t>(bytes, event.data.ext.len), sink);
    batch.forgetIfClosed(packer);
    return;
  }
  const ConvertedWords converted = wordsFromEvent(event);
  if (converted.count == 0) return;
  if (!isRealtime(converted.words[0]) && !batch.openPackers.empty()) {
    if (const std::size_t packer = batch.openPacker(packerKey); packer < batch.openPackers.size()) {
      batch.openPackers[packer].second.close(sink);
      batch.forgetIfClosed(packer);
    }
  }
  sink(std::span<const std::uint32_t>(converted.words.data(), converted.count));
}

// Hands the list built so far to the taker.
void AlsaReceiver::deliverList(Batch& batch) {
  if (batch.builder.empty()) return;
  lossesPassed_.store(batch.listLossesBefore, std::memory_order_relaxed);
  taker_.take(batch.destPort, batch.sourceClient, batch.sourcePort, batch.builder.list());
  batch.builder.clear();
}

}  // namespace korvane::midi::alsa
