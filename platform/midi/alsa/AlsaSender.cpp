#include "platform/midi/alsa/AlsaSender.h"

#include "platform/midi/alsa/AlsaEventConversion.h"
#include "platform/midi/alsa/AlsaPortIdentity.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace korvane::midi::alsa {

namespace {

// Room for a chunk of a send plus its largest event (a SysEx piece).
constexpr std::size_t outputBufferBytes = 16 * 1024;
static_assert(outputBufferBytes >= AlsaSender::chunkBytes + sizeof(snd_seq_event_t) + EventsFromWords::maxSysExChunk);

// Each sending thread converts with its own converter, which keeps nothing
// between calls, so the send lock is needed only around the output buffer.
thread_local EventsFromWords converter;

}  // namespace

void AlsaSender::prepareThread() { converter = EventsFromWords(); }

AlsaSender::AlsaSender() : output_(outputBufferBytes) {}

void AlsaSender::open(snd_seq_t* seq, int clientNumber) {
  // Sends are written to the handle's descriptor through our own buffer.
  pollfd descriptor{};
  snd_seq_poll_descriptors(seq, &descriptor, 1, POLLOUT);
  std::lock_guard lock(lock_);
  seq_ = seq;
  clientNumber_ = clientNumber;
  outputFd_ = descriptor.fd;
}

snd_seq_t* AlsaSender::close() {
  std::lock_guard lock(lock_);
  snd_seq_t* seq = seq_;
  seq_ = nullptr;
  outputFd_ = -1;
  output_.clear();
  subscribedDestinations_.clear();
  return seq;
}

void AlsaSender::prepare(int sourcePort, int destClient, int destPort) {
  std::lock_guard lock(lock_);
  if (seq_ != nullptr) subscribeOnce(sourcePort, destClient, destPort);
}

void AlsaSender::subscribeOnce(int sourcePort, int destClient, int destPort) {
  if (destClient == SND_SEQ_ADDRESS_SUBSCRIBERS || destClient == clientNumber_) return;
  // A port that refuses the subscription is remembered too: direct events
  // still reach it, and it is not asked again on every send.
  if (subscribedDestinations_.insert(addressKey(destClient, destPort)).second)
    snd_seq_connect_to(seq_, sourcePort, destClient, destPort);
}

void AlsaSender::forgetSubscriptions(int client, int port) {
  std::lock_guard lock(lock_);
  if (port >= 0) {
    subscribedDestinations_.erase(addressKey(client, port));
    return;
  }
  std::erase_if(subscribedDestinations_, [client](std::uint32_t key) { return static_cast<int>(key >> 8) == client; });
}

// Writes what the output buffer holds. An event the kernel refuses (a
// destination gone or full) is this send's failure, as a direct write of it
// would have been, and is never written again.
void AlsaSender::writeOutput(int destClient, int destPort, Status& result) {
  output_.flush(
      [this](const std::uint8_t* bytes, std::size_t length) -> ssize_t {
        const ssize_t written = ::write(outputFd_, bytes, length);
        return written < 0 ? -errno : written;
      },
      [&](int error) {
        if (result == status::ok) result = refusalStatus(error, destClient, destPort);
      });
}

// Why an event was refused: its destination gone, or anything else. A write
// cut short gives no reason, so the port is looked up then.
Status AlsaSender::refusalStatus(int error, int destClient, int destPort) {
  if (error == 0 && destClient != SND_SEQ_ADDRESS_SUBSCRIBERS) {
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca(&info);
    error = std::min(0, snd_seq_get_any_port_info(seq_, destClient, destPort, info));
  }
  return statusFromErrno(error) == status::objectNotFound ? status::unknownEndpoint : status::sendFailed;
}

Status AlsaSender::send(int sourcePort, int destClient, int destPort, const EventList& list) {
  Status result = status::ok;
  std::unique_lock lock(lock_);
  if (seq_ == nullptr) return status::invalidClient;
  subscribeOnce(sourcePort, destClient, destPort);
  // Events collect in the output buffer and go out in one write per chunk;
  // between chunks the lock is let go, so a long message from the main
  // thread never holds routing up for its whole length (nor the other way).
  // Another thread's send to the same destination may come in between: the
  // engine holds those back while a SysEx is on its way (DestinationGate).
  auto endChunk = [&] {
    writeOutput(destClient, destPort, result);
    lock.unlock();
    if (const auto* hook = chunkHook_.load(std::memory_order_acquire)) (*hook)();
    lock.lock();
  };
  auto emit = [&](snd_seq_event_t& event) {
    if (seq_ == nullptr) return;
    snd_seq_ev_set_source(&event, static_cast<unsigned char>(sourcePort));
    if (destClient == SND_SEQ_ADDRESS_SUBSCRIBERS) {
      snd_seq_ev_set_subs(&event);
    } else {
      snd_seq_ev_set_dest(&event, static_cast<unsigned char>(destClient), static_cast<unsigned char>(destPort));
    }
    snd_seq_ev_set_direct(&event);
    if (!output_.add(event)) {  // the buffer is full; an empty one takes any event
      writeOutput(destClient, destPort, result);
      output_.add(event);
    }
    if (output_.size() >= chunkBytes) endChunk();
  };
  for (const EventPacketView packet : list) {
    converter.convert(packet.words, emit);
  }
  if (seq_ != nullptr) writeOutput(destClient, destPort, result);
  return result;
}

}  // namespace korvane::midi::alsa
