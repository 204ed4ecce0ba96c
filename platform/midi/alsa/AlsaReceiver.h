#pragma once
// The receive thread: reads the sequencer handle's input, turns each run of
// events from one source to one of our ports into a UMP event list for its
// taker, passes the system's announcements on, and counts what the kernel
// threw away when our input queue overflowed (AlsaInputPool.h).
//
// It never waits for the main thread: reads need no lock of the layer, and
// the locks it shares lend it their holder's priority (PriorityInheritingMutex).
// Everything it needs to take events in and route them is allocated, and
// every page of it touched, before it reads anything: it allocates nothing
// for a message, and takes no page fault in a burst, where the fault could
// wait for the process's memory map (which another thread, or the kernel
// merging pages into huge pages, may hold for long). Only an announcement
// of a program that came may allocate (its reference, the notification).

#include "platform/midi/MIDIServices.h"
#include "platform/midi/alsa/AlsaInputPool.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace korvane::midi::alsa {

// The host clock: CLOCK_MONOTONIC in nanoseconds.
HostTime monotonicHostTime();

// Touches up to `bytes` of the calling thread's stack below the caller, as
// much as the stack has, so that using it later takes no page fault.
void touchStack(std::size_t bytes);

class AlsaReceiver {
 public:
  // What the receive thread hands on, on that thread.
  class Taker {
   public:
    // A system announcement (a client or port came, went or changed); true when the ports changed.
    virtual bool announced(const snd_seq_event_t& event) = 0;
    // After a read that brought announcements of changed ports.
    virtual void portsChanged() = 0;
    // Events from `sourceClient:sourcePort` that came to our port `destPort`.
    virtual void take(int destPort, int sourceClient, int sourcePort, const EventList& list) = 0;
    // Once, on the thread, before it reads: touches what the taker keeps for it.
    virtual void prepareThread() {}

   protected:
    ~Taker() = default;
  };

  explicit AlsaReceiver(Taker& taker) : taker_(taker) {}
  ~AlsaReceiver() { stop(); }
  AlsaReceiver(const AlsaReceiver&) = delete;
  AlsaReceiver& operator=(const AlsaReceiver&) = delete;

  // Starts the thread on the handle of client `clientNumber`, whose input pool was just made.
  void start(snd_seq_t* seq, int clientNumber);
  // Stops and joins the thread; the handle stays open.
  void stop();

  // Whether the thread got real-time scheduling (false where the system
  // refuses it; the thread then runs at normal priority).
  bool realtime() const { return realtime_.load(std::memory_order_relaxed); }
  const InputLossCount& loss() const { return loss_; }
  // The overflows that lie before the list being handed on now. An overflow
  // lies after the events read before it was reported (which may still wait
  // in the ring then) and before those read after it; no list spans one.
  std::uint64_t lossesPassed() const { return lossesPassed_.load(std::memory_order_relaxed); }

  // The size the handle's input buffer is to have: larger than the kernel's
  // whole input queue (2,000 cells of one event's size, SysEx bytes
  // included), so one read takes everything pending.
  static constexpr std::size_t inputBufferBytes = 64 * 1024;
  // SCHED_FIFO priority of the thread: below the audio threads of JACK and
  // PipeWire, above everything at normal priority.
  static constexpr int priority = 10;
  // SysEx messages open at once (each from its own source and port) that the
  // thread keeps room for; beyond that its list grows.
  static constexpr std::size_t openSysExCapacity = 256;
  // Stack the thread touches before it reads.
  static constexpr std::size_t preparedStackBytes = 256 * 1024;

 private:
  struct Batch;

  void run();
  void raisePriority();
  // The thread's steps: read, then handle and deliver what was read.
  std::size_t drainInput(Batch& batch);  // the number of events handled
  void takeIn(Batch& batch);
  void countOverflow(Batch& batch);
  void addToList(Batch& batch, const snd_seq_event_t& event, HostTime arrived);
  void deliverList(Batch& batch);
  void prepareInputBuffer(const snd_seq_event_t* first);

  Taker& taker_;
  snd_seq_t* seq_ = nullptr;
  int clientNumber_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
  std::atomic<bool> realtime_{false};
  std::atomic<bool> stopping_{false};
  bool inputBufferPrepared_ = false;  // the thread's
  InputLossCount loss_;
  std::atomic<std::uint64_t> lossesPassed_{0};
};

}  // namespace korvane::midi::alsa
