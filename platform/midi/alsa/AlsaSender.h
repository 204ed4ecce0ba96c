#pragma once
// The send path on the sequencer handle: UMP words become events, which go
// out through the layer's own output buffer (AlsaOutputBuffer.h) in chunks,
// with the send lock let go between chunks so a long message from one thread
// never holds up the other's. An event the kernel refuses is dropped and is
// the send's failure; it is never written twice.
//
// The send lock also serialises the handle's other writes (port creation and
// the input port's subscriptions, through withHandle), so none of them comes
// in the middle of a chunk.

#include "platform/midi/MIDIServices.h"
#include "platform/midi/PriorityInheritingMutex.h"
#include "platform/midi/alsa/AlsaOutputBuffer.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace korvane::midi::alsa {

class AlsaSender {
 public:
  AlsaSender();

  // The handle to send on and our client's number, from the client's creation.
  void open(snd_seq_t* seq, int clientNumber);
  // Takes the handle away, once no send is in its middle; the caller closes it.
  snd_seq_t* close();

  // Sends the list's words from one of our ports to a port, or to the port's
  // subscribers when `destClient` is SND_SEQ_ADDRESS_SUBSCRIBERS.
  Status send(int sourcePort, int destClient, int destPort, const EventList& list);
  // Subscribes `sourcePort` to the destination now, on the caller's thread.
  void prepare(int sourcePort, int destClient, int destPort);
  // The destination's subscription went with its port (port -1: every port of the client).
  void forgetSubscriptions(int client, int port);
  // Touches the calling thread's converter, so that its first send takes no page fault.
  static void prepareThread();

  // Runs `change(handle)` under the send lock; false, without running it, when there is no handle.
  template <class Change>
  bool withHandle(Change&& change) {
    std::lock_guard lock(lock_);
    if (seq_ == nullptr) return false;
    change(seq_);
    return true;
  }

  // For tests: runs on the sending thread after each chunk is written, with
  // the send lock let go. Null removes it; it must outlive its use.
  void setChunkHook(const std::function<void()>* onChunk) { chunkHook_.store(onChunk, std::memory_order_release); }

  // A send writes and lets go of the send lock whenever this much is buffered.
  static constexpr std::size_t chunkBytes = 4096;

 private:
  void writeOutput(int destClient, int destPort, Status& result);   // lock_ held
  Status refusalStatus(int error, int destClient, int destPort);    // lock_ held
  void subscribeOnce(int sourcePort, int destClient, int destPort);  // lock_ held

  // Held for one chunk of a send at most; never held while a handler runs.
  // Shared by the receive thread's routed sends and the main thread's.
  PriorityInheritingMutex lock_;
  snd_seq_t* seq_ = nullptr;  // under lock_
  int clientNumber_ = -1;
  OutputBuffer output_;  // under lock_, empty whenever the lock is free
  int outputFd_ = -1;    // the handle's descriptor, written to by sends
  // Destinations the output port is subscribed to (address keys), under
  // lock_: kernel clients such as virmidi and USB MIDI ports pass events
  // on only while someone is subscribed to them, even to direct sends.
  std::unordered_set<std::uint32_t> subscribedDestinations_;
  std::atomic<const std::function<void()>*> chunkHook_{nullptr};
};

}  // namespace korvane::midi::alsa
