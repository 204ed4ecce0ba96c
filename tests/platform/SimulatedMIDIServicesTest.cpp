/*
 * Exercises a simulated MIDI service. Tests build devices, entities, endpoints and clients on it,
 * then drive sends, connections, notifications, the host clock and delivery through the calls a
 * real service offers. Sends to ports and posts from sources are queued. They reach callbacks when
 * deliverPending or deliver runs, or on a thread run between startDeliveryThread and
 * stopDeliveryThread. Knobs such as setCreateStatus, setSendStatus, setConnectStatus and
 * setPropertyGetStatus make chosen calls fail. Recorders such as sentTo, sendCount, refusedCount
 * and connectCalls report what the calls did. The Words helper builds the raw event lists the
 * tests send.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/midi/SimulatedMIDIServices.h"
#include "platform/midi/UniversalPacket.h"

namespace korvane::midi {
namespace {

using Sim = SimulatedMIDIServices;

// Builds the flat word storage of an EventList. Each packet is its 64-bit time, low word then high
// word, then its word count, then its words, and packets counts them. So packet(0, {1u}) adds the
// four words 0, 0, 1, 1.
struct Words {
  std::vector<std::uint32_t> storage;
  std::uint32_t packets = 0;
  Words& packet(HostTime t, std::vector<std::uint32_t> words) {
    storage.push_back(static_cast<std::uint32_t>(t));
    storage.push_back(static_cast<std::uint32_t>(t >> 32));
    // The count after the time tells a reader how many words follow before the next packet's time.
    storage.push_back(static_cast<std::uint32_t>(words.size()));
    storage.insert(storage.end(), words.begin(), words.end());
    ++packets;
    // Returning itself lets packets chain, as in words.packet(0, {1u, 2u}).packet(5, {3u}).
    return *this;
  }
  // Marks the list as the midi1 protocol and hands it the words and packet count as they stand at
  // the call.
  EventList list() const { return {Protocol::midi1, storage, packets}; }
};

// A device owns an entity and the source points at that entity, while the application destination
// belongs to none; reads follow those links and fall back where a property is absent.
TEST(SimulatedMIDIServices, ScriptedDevicesEntitiesAndDriverOwners) {
  Sim sim;
  const auto device = sim.addDevice("Keystation", "alsa.usb.card");
  const auto entity = sim.addEntity(device, "Port 1");
  const auto source = sim.addSource({"Keystation Port 1", std::string("Keystation"), entity, 0});
  const auto app = sim.addAppDestination("Other App In", 42);

  ASSERT_EQ(sim.sourceCount(), 1u);
  EXPECT_EQ(sim.source(0), source);
  // An index past the last source gives 0 rather than a failure status.
  EXPECT_EQ(sim.source(1), 0u);
  ASSERT_EQ(sim.destinationCount(), 1u);
  EXPECT_EQ(sim.destination(0), app);

  // Preset to 99 so each read proves it overwrote the value, including with 0 for the application
  // port.
  ObjectRef ref = 99;
  EXPECT_EQ(sim.endpointEntity(source, ref), status::ok);
  EXPECT_EQ(ref, entity);
  EXPECT_EQ(sim.entityDevice(entity, ref), status::ok);
  EXPECT_EQ(ref, device);
  EXPECT_EQ(sim.endpointEntity(app, ref), status::ok);
  EXPECT_EQ(ref, 0u);  // another application's port: no entity

  std::string text;
  EXPECT_EQ(sim.getStringProperty(device, StringProperty::driverOwner, text), status::ok);
  EXPECT_EQ(text, "alsa.usb.card");
  // The display name is the second field given to addSource and the name the first, so the two
  // reads differ.
  EXPECT_EQ(sim.getStringProperty(source, StringProperty::displayName, text), status::ok);
  EXPECT_EQ(text, "Keystation");
  EXPECT_EQ(sim.getStringProperty(source, StringProperty::name, text), status::ok);
  EXPECT_EQ(text, "Keystation Port 1");
  EXPECT_EQ(sim.getStringProperty(app, StringProperty::displayName, text), status::ok);
  EXPECT_EQ(text, "Other App In");  // no display name: the name
  std::int32_t id = 0;
  EXPECT_EQ(sim.getIntegerProperty(app, IntegerProperty::uniqueID, id), status::ok);
  EXPECT_EQ(id, 42);
  // The scripted source still carries a nonzero unique ID.
  EXPECT_NE(sim.uniqueIDOf(source), 0);
}

// A status set for one property fails only that property. A status set for the whole object fails
// every read, and nullopt clears either kind.
TEST(SimulatedMIDIServices, UnreadableProperties) {
  Sim sim;
  const auto source = sim.addDeviceSource("Keys", "usb");
  sim.setPropertyGetStatus(source, Sim::Property::displayName, status::unknownProperty);
  std::string text;
  EXPECT_EQ(sim.getStringProperty(source, StringProperty::displayName, text), status::unknownProperty);
  EXPECT_EQ(sim.getStringProperty(source, StringProperty::name, text), status::ok);
  // The object-wide status overrides even the name, which the per-property status left readable.
  sim.setPropertyGetStatus(source, status::objectNotFound);
  std::int32_t id = 0;
  EXPECT_EQ(sim.getIntegerProperty(source, IntegerProperty::uniqueID, id), status::objectNotFound);
  EXPECT_EQ(sim.getStringProperty(source, StringProperty::name, text), status::objectNotFound);
  // Both overrides must be cleared before displayName reads again.
  sim.setPropertyGetStatus(source, std::nullopt);
  sim.setPropertyGetStatus(source, Sim::Property::displayName, std::nullopt);
  EXPECT_EQ(sim.getStringProperty(source, StringProperty::displayName, text), status::ok);
  // A ref the simulation never made reads as objectNotFound with no scripting.
  EXPECT_EQ(sim.getStringProperty(12345, StringProperty::name, text), status::objectNotFound);
}

// A loopback bus is a destination and a source on one shared entity, whose device's driver owner
// contains iac. What is sent to its destination comes out of its source.
TEST(SimulatedMIDIServices, LoopbackBusEchoesAndIsOfTheLoopbackKind) {
  Sim sim;
  const auto bus = sim.addLoopbackBus("Bus 1");
  std::string owner;
  ObjectRef entity = 0;
  ObjectRef device = 0;
  ASSERT_EQ(sim.endpointEntity(bus.destination, entity), status::ok);
  ASSERT_EQ(sim.entityDevice(entity, device), status::ok);
  ASSERT_EQ(sim.getStringProperty(device, StringProperty::driverOwner, owner), status::ok);
  EXPECT_NE(owner.find("iac"), std::string::npos);
  ObjectRef sourceEntity = 0;
  sim.endpointEntity(bus.source, sourceEntity);
  EXPECT_EQ(sourceEntity, entity);  // both ends share the entity

  ObjectRef client = 0;
  ObjectRef input = 0;
  ObjectRef output = 0;
  ASSERT_EQ(sim.createClient("c", {}, client), status::ok);
  std::vector<std::pair<std::vector<std::uint32_t>, std::uintptr_t>> got;
  ASSERT_EQ(sim.createInputPort(client, "in", Protocol::midi1,
                                [&](const EventList& list, std::uintptr_t refCon) {
                                  std::vector<std::uint32_t> words;
                                  for (auto p : list) words.insert(words.end(), p.words.begin(), p.words.end());
                                  got.emplace_back(words, refCon);
                                },
                                input),
            status::ok);
  ASSERT_EQ(sim.createOutputPort(client, "out", output), status::ok);
  // The 7 is a refCon, handed back to the input callback with each list from this source.
  ASSERT_EQ(sim.connectSource(input, bus.source, 7), status::ok);
  // One packet at time 0 holding one word.
  ASSERT_EQ(sim.send(output, bus.destination, Words().packet(0, {0x20903C40u}).list()), status::ok);
  EXPECT_TRUE(got.empty());  // queued, like a real system
  EXPECT_EQ(sim.pendingCount(), 1u);
  // deliverPending returns how many queued lists it delivered, and got is filled by the time it
  // returns.
  EXPECT_EQ(sim.deliverPending(), 1u);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, std::vector<std::uint32_t>{0x20903C40u});
  EXPECT_EQ(got[0].second, 7u);
  // sentTo records the words sent to an endpoint, apart from what was delivered from it.
  EXPECT_EQ(sim.sentTo(bus.destination), std::vector<std::uint32_t>{0x20903C40u});
  sim.disposeClient(client);
}

// Setting a unique ID that another object holds fails with idNotUnique and keeps the old ID.
// Setting an object's own ID succeeds, and setUniqueIDSetStatus forces a chosen failure.
TEST(SimulatedMIDIServices, UniqueIDsRefusedWhenHeldOrByChoice) {
  Sim sim;
  const auto a = sim.addAppSource("A", 100);
  const auto b = sim.addAppSource("B", 200);
  EXPECT_EQ(sim.setIntegerProperty(b, IntegerProperty::uniqueID, 100), status::idNotUnique);
  EXPECT_EQ(sim.uniqueIDOf(b), 200);
  EXPECT_EQ(sim.setIntegerProperty(a, IntegerProperty::uniqueID, 100), status::ok);  // its own
  EXPECT_EQ(sim.setIntegerProperty(b, IntegerProperty::uniqueID, 300), status::ok);
  EXPECT_EQ(sim.uniqueIDOf(b), 300);
  // From here every ID set on b fails with notPermitted, and its ID stays 300.
  sim.setUniqueIDSetStatus(b, status::notPermitted);
  EXPECT_EQ(sim.setIntegerProperty(b, IntegerProperty::uniqueID, 400), status::notPermitted);
  EXPECT_EQ(sim.uniqueIDOf(b), 300);
}

// setCreateStatus makes a create step return the chosen status; setting 0 clears it, as the later
// calls show.
TEST(SimulatedMIDIServices, ChosenCreateStatuses) {
  Sim sim;
  ObjectRef client = 0;
  sim.setCreateStatus(Sim::CreateStep::client, -1);
  // On failure the out ref is left as it was, 0 here.
  EXPECT_EQ(sim.createClient("c", {}, client), -1);
  EXPECT_EQ(client, 0u);
  sim.setCreateStatus(Sim::CreateStep::client, 0);
  ASSERT_EQ(sim.createClient("c", {}, client), status::ok);
  ObjectRef ref = 0;
  for (auto step : {Sim::CreateStep::inputPort, Sim::CreateStep::outputPort, Sim::CreateStep::source,
                    Sim::CreateStep::destination}) {
    // The four port and endpoint steps all fail with -2 from here on.
    sim.setCreateStatus(step, -2);
  }
  EXPECT_EQ(sim.createInputPort(client, "i", Protocol::midi1, {}, ref), -2);
  EXPECT_EQ(sim.createOutputPort(client, "o", ref), -2);
  EXPECT_EQ(sim.createSource(client, "s", Protocol::midi1, ref), -2);
  EXPECT_EQ(sim.createDestination(client, "d", Protocol::midi1, {}, ref), -2);
  // The failed createSource added no source.
  EXPECT_EQ(sim.sourceCount(), 0u);
  // The chosen status is returned before the client is checked. 999 is no client, yet the answer
  // is -2, and invalidClient shows only once the status is cleared.
  EXPECT_EQ(sim.createOutputPort(999, "o", ref), -2);
  sim.setCreateStatus(Sim::CreateStep::outputPort, 0);
  EXPECT_EQ(sim.createOutputPort(999, "o", ref), status::invalidClient);
}

// Sends and received calls both record words, and a chosen send status fails later sends to that
// destination.
TEST(SimulatedMIDIServices, SendsRecordWordsAndChosenStatuses) {
  Sim sim;
  ObjectRef client = 0, output = 0, source = 0;
  sim.createClient("c", {}, client);
  sim.createOutputPort(client, "o", output);
  sim.createSource(client, "s", Protocol::midi1, source);
  const auto synth = sim.addDeviceDestination("Synth", "usb");
  Words words;
  // Two packets at times 0 and 5 with three words in all. sentTo flattens the words and drops the
  // times.
  words.packet(0, {1u, 2u}).packet(5, {3u});
  const auto list = words.list();
  EXPECT_EQ(sim.send(output, synth, list), status::ok);
  // received stands for the client's own source emitting the list, and sentFromSource records it.
  EXPECT_EQ(sim.received(source, list), status::ok);
  EXPECT_EQ(sim.sentTo(synth), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(sim.sentFromSource(source), (std::vector<std::uint32_t>{1, 2, 3}));
  sim.setSendStatus(synth, status::sendFailed);
  EXPECT_EQ(sim.send(output, synth, list), status::sendFailed);
  // The failed send is not counted for synth, so the count stays at the first send.
  EXPECT_EQ(sim.sendCount(synth), 1u);
  EXPECT_EQ(sim.send(12345, synth, list), status::invalidPort);
  // A source from addAppSource is refused as wrongEndpointType, while the earlier one came from
  // createSource.
  EXPECT_EQ(sim.received(sim.addAppSource("x"), list), status::wrongEndpointType);
  // Three sends and two received calls, the failed ones included, unlike sendCount.
  EXPECT_EQ(sim.totalSendCalls(), 5u);
  // clearSent empties the records of sent words.
  sim.clearSent();
  EXPECT_TRUE(sim.sentTo(synth).empty());
}

// Connections are kept per input port with their refCons, and refused or bad-port calls still
// count as calls.
TEST(SimulatedMIDIServices, ConnectBookkeeping) {
  Sim sim;
  ObjectRef client = 0, input = 0;
  sim.createClient("c", {}, client);
  sim.createInputPort(client, "i", Protocol::midi1, [](const EventList&, std::uintptr_t) {}, input);
  const auto a = sim.addDeviceSource("A", "usb");
  const auto b = sim.addAppSource("B");
  EXPECT_EQ(sim.connectSource(input, b, 22), status::ok);
  EXPECT_EQ(sim.connectSource(input, a, 11), status::ok);
  // Listed a then b although b was connected first, so the list is not in call order.
  EXPECT_EQ(sim.connections(input), (std::vector<Sim::Connection>{{a, 11}, {b, 22}}));
  EXPECT_EQ(sim.disconnectSource(input, a), status::ok);
  // A second disconnect finds nothing and returns noConnection.
  EXPECT_EQ(sim.disconnectSource(input, a), status::noConnection);
  // The status is scripted on the source, so any connect to a now fails with notPermitted.
  sim.setConnectStatus(a, status::notPermitted);
  EXPECT_EQ(sim.connectSource(input, a, 11), status::notPermitted);
  EXPECT_EQ(sim.connectSource(999, a, 11), status::invalidPort);
  // Neither the refused connect nor the one to port 999 connected a.
  EXPECT_FALSE(sim.isConnected(input, a));
  // Removing an endpoint drops its connections too.
  sim.removeEndpoint(b);
  EXPECT_TRUE(sim.connections(input).empty());
  // Four connects: b, a, the refused a and the one to port 999. Two disconnects, both of a.
  EXPECT_EQ(sim.connectCalls(), 4u);
  EXPECT_EQ(sim.disconnectCalls(), 2u);
}

// notify reaches every client with a notification callback, notifyClient only the one named, and a
// disposed client hears nothing.
TEST(SimulatedMIDIServices, NotificationsOnDemand) {
  Sim sim;
  std::vector<Notification> seen;
  ObjectRef client = 0, other = 0;
  sim.createClient("c", [&](const Notification& n) { seen.push_back(n); }, client);
  // A client with no callback doesn't stop notify reaching the other.
  sim.createClient("d", {}, other);
  sim.notify(NotificationID::objectAdded, 77);
  sim.notifyClient(client, NotificationID::ioError);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].messageID, NotificationID::objectAdded);
  // The object passed to notify arrives in the notification.
  EXPECT_EQ(seen[0].object, 77u);
  EXPECT_EQ(seen[1].messageID, NotificationID::ioError);
  sim.disposeClient(client);
  // After disposal setupChanged reaches no one, so seen keeps its two entries.
  sim.notify(NotificationID::setupChanged);
  EXPECT_EQ(seen.size(), 2u);
}

// Unpinned, hostTime reads a running clock that doesn't go back. Pinned, it holds a value that
// advanceHostTime or sleepUntil moves, and unpinning returns to the running clock.
TEST(SimulatedMIDIServices, HostClockRealOrPinned) {
  Sim sim;
  const auto a = sim.hostTime();
  const auto b = sim.hostTime();
  EXPECT_GT(a, 0u);
  EXPECT_GE(b, a);
  sim.pinHostTime(1000);
  EXPECT_EQ(sim.hostTime(), 1000u);
  sim.advanceHostTime(5);
  EXPECT_EQ(sim.hostTime(), 1005u);
  sim.unpinHostTime();
  EXPECT_GE(sim.hostTime(), b);
}

// What each kind of message takes on a MIDI cable, which paces a hardware port.
TEST(SimulatedMIDIServices, CableBytesOfEachKindOfMessage) {
  // Each case pairs a packet's first word with the bytes its message takes on the cable.
  const struct {
    std::uint32_t word0;
    std::size_t bytes;
  } cases[] = {
      {0x20903C64u, 3},  // note on
      {0x20A03C10u, 3},  // poly pressure
      {0x20C00500u, 2},  // program change
      {0x20D04000u, 2},  // channel pressure
      {0x20E00040u, 3},  // pitch bend
      {0x10F21020u, 3},  // song position
      {0x10F11000u, 2},  // time code quarter frame
      {0x10F30300u, 2},  // song select
      {0x10F60000u, 1},  // tune request
      {0x10F80000u, 1},  // clock
      {0x30030000u, 5},  // SysEx whole in one packet: F0, three bytes, F7
      {0x30160000u, 7},  // its start: F0 and six bytes
      {0x30260000u, 6},  // a continuation
      {0x30320000u, 3},  // its end: two bytes and F7
      {0x00000000u, 0},  // utility
  };
  // The first word is printed in hex with a failure to name the case.
  for (const auto& c : cases) EXPECT_EQ(cableBytes(c.word0), c.bytes) << std::hex << c.word0;
}

// A hardware port behind a cable, like the kernel's raw MIDI port: its 4 KiB
// buffer takes what fits, refuses the rest (not recorded as sent), and makes
// room at 3,125 bytes a second by the host clock, which a sleep moves on
// while it is pinned.
TEST(SimulatedMIDIServices, ACablePortTakesBytesAtTheCablesPaceAndRefusesWhileFull) {
  Sim sim;
  // Pinned, so the buffer drains only as advanceHostTime and sleepUntil move the clock.
  sim.pinHostTime(1'000'000'000);
  ObjectRef client = 0, output = 0;
  sim.createClient("c", {}, client);
  sim.createOutputPort(client, "o", output);
  const auto cable = sim.addCableDestination("Synth", "usb");
  const auto usb = sim.addDeviceDestination("Other", "usb");
  // Only the cable destination is paced; the plain device destination is not a hardware port.
  EXPECT_TRUE(sim.isHardwarePort(cable));
  EXPECT_FALSE(sim.isHardwarePort(usb));
  // Builds count one-word packets of three cable bytes each, per the note-on case above.
  auto notes = [](std::size_t count) {
    Words words;
    for (std::size_t i = 0; i < count; ++i) words.packet(0, {0x20903C64u});
    return words;
  };
  // 1,365 × 3 = 4,095 bytes, one short of 4,096, so all fit.
  EXPECT_EQ(sim.send(output, cable, notes(1365).list()), status::ok);  // 4,095 bytes
  // One more note needs 3 bytes but only 1 is free. It is refused, counted by refusedCount and
  // kept out of sendCount and sentTo.
  EXPECT_EQ(sim.send(output, cable, notes(1).list()), status::sendFailed);
  EXPECT_EQ(sim.refusedCount(cable), 1u);
  EXPECT_EQ(sim.sentTo(cable).size(), 1365u);
  EXPECT_EQ(sim.sendCount(cable), 1u);
  // At 3,125 bytes a second, one byte drains in 1,000,000,000 / 3,125 = 320,000. So 960,000 frees
  // three bytes, room for one note.
  sim.advanceHostTime(960'000);  // three bytes' time
  EXPECT_EQ(sim.send(output, cable, notes(1).list()), status::ok);
  // On the pinned clock sleepUntil moves the time to the target, as the next line checks.
  sim.sleepUntil(sim.hostTime() + 1'000'000'000);
  EXPECT_EQ(sim.hostTime(), 2'000'960'000u);
  // The buffer held 4,095 bytes and a second drains 3,125, leaving 970 with 3,126 free. That is
  // room for 1,042 notes, so those are taken, the 1,043rd is refused and the send fails.
  EXPECT_EQ(sim.send(output, cable, notes(1043).list()), status::sendFailed) << "a second's bytes and one note more";
  EXPECT_EQ(sim.refusedCount(cable), 2u);
  // The partly taken send records the 1,042 notes it took.
  EXPECT_EQ(sim.sentTo(cable).size(), 1365u + 1 + 1042);
  // 5,000 notes, 15,000 bytes, go to a port with no cable.
  EXPECT_EQ(sim.send(output, usb, notes(5000).list()), status::ok) << "a port without a cable takes anything";
}

// A destination a client creates gets lists two ways: deliverToDestination calls its callback at
// once, while a send is queued until deliverPending.
TEST(SimulatedMIDIServices, VirtualDestinationReceivesFromOthersAndFromSends) {
  Sim sim;
  ObjectRef client = 0, output = 0, destination = 0;
  sim.createClient("c", {}, client);
  sim.createOutputPort(client, "o", output);
  int calls = 0;
  sim.createDestination(client, "d", Protocol::midi1, [&](const EventList&) { ++calls; }, destination);
  EXPECT_TRUE(sim.deliverToDestination(destination, Words().packet(0, {1u}).list()));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sim.send(output, destination, Words().packet(0, {1u}).list()), status::ok);
  EXPECT_EQ(calls, 1);
  sim.deliverPending();
  EXPECT_EQ(calls, 2);
  // deliverToDestination returns false for a destination added with addAppDestination.
  EXPECT_FALSE(sim.deliverToDestination(sim.addAppDestination("x"), Words().packet(0, {1u}).list()));
}

// The callback runs on the delivery thread and sleeps 50 ms. Disposing while it runs must block
// until it returns, then remove the client's port and source.
TEST(SimulatedMIDIServices, DisposeClientRemovesItsObjectsAndWaitsForCallbacks) {
  Sim sim;
  const auto keys = sim.addDeviceSource("Keys", "usb");
  ObjectRef client = 0, input = 0, source = 0;
  sim.createClient("c", {}, client);
  // Atomics, since the callback writes them on the delivery thread while this thread reads them.
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  sim.createInputPort(client, "i", Protocol::midi1,
                      [&](const EventList&, std::uintptr_t) {
                        inside = true;
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        finished = true;
                      },
                      input);
  sim.createSource(client, "s", Protocol::midi1, source);
  sim.connectSource(input, keys, 1);
  sim.startDeliveryThread();
  // post queues the list for the delivery thread. The loop below spins until the callback has
  // begun, so disposal starts mid-callback.
  sim.post(keys, Words().packet(0, {1u}).list());
  while (!inside) std::this_thread::yield();
  EXPECT_EQ(sim.disposeClient(client), status::ok);
  EXPECT_TRUE(finished);  // disposal waited for the running callback
  EXPECT_FALSE(sim.exists(input));
  EXPECT_FALSE(sim.exists(source));
  // Only keys is left, because the client's source went with the client.
  EXPECT_EQ(sim.sourceCount(), 1u);
  // deliver returns how many callbacks it ran, none here since the input port is gone.
  EXPECT_EQ(sim.deliver(keys, Words().packet(0, {1u}).list()), 0u);
  // A disposed client ref is no longer valid.
  EXPECT_EQ(sim.disposeClient(client), status::invalidClient);
  sim.stopDeliveryThread();
}

// deliver runs the callback on this thread, and the callback disposes its own client. The call
// must finish rather than wait on the callback that is running it.
TEST(SimulatedMIDIServices, DisposingFromInsideItsOwnCallbackDoesNotDeadlock) {
  Sim sim;
  const auto keys = sim.addDeviceSource("Keys", "usb");
  ObjectRef client = 0, input = 0;
  sim.createClient("c", {}, client);
  sim.createInputPort(client, "i", Protocol::midi1,
                      [&](const EventList&, std::uintptr_t) { sim.disposeClient(client); }, input);
  sim.connectSource(input, keys, 1);
  // One callback ran, and the client it removed is gone afterward.
  EXPECT_EQ(sim.deliver(keys, Words().packet(0, {1u}).list()), 1u);
  EXPECT_TRUE(sim.clients().empty());
  EXPECT_FALSE(sim.exists(client));
  EXPECT_EQ(sim.disposeClient(client), status::invalidClient);
}

// 1,000 posts from this thread come out in the order posted, on the delivery thread.
TEST(SimulatedMIDIServices, DeliveryThreadDeliversInOrder) {
  Sim sim;
  const auto keys = sim.addDeviceSource("Keys", "usb");
  ObjectRef client = 0, input = 0;
  sim.createClient("c", {}, client);
  std::vector<std::uint32_t> seen;
  std::thread::id thread;
  sim.createInputPort(client, "i", Protocol::midi1,
                      [&](const EventList& list, std::uintptr_t) {
                        thread = std::this_thread::get_id();
                        for (auto p : list) seen.insert(seen.end(), p.words.begin(), p.words.end());
                      },
                      input);
  sim.connectSource(input, keys, 1);
  sim.startDeliveryThread();
  for (std::uint32_t i = 0; i < 1000; ++i) sim.post(keys, Words().packet(0, {i}).list());
  // Waits for the posted lists and stops the thread before seen and thread are read here.
  sim.waitUntilDelivered();
  sim.stopDeliveryThread();
  ASSERT_EQ(seen.size(), 1000u);
  for (std::uint32_t i = 0; i < 1000; ++i) EXPECT_EQ(seen[i], i);
  // The callback ran on a thread other than the test's.
  EXPECT_NE(thread, std::this_thread::get_id());
  sim.disposeClient(client);
}

}  // namespace
}  // namespace korvane::midi
