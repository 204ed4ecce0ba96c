/*
 * Exercises MIDIEngine::start against the simulated service: the five objects it creates and their
 * names, the error and cleanup when one creation step fails, how stored unique IDs are restored or
 * replaced, and which notifications reach the configured handler. The failure cases run once per
 * creation step through a parameterised suite. Each of them also checks that an engine left
 * unstarted refuses sends and connections. Several tests rely on the simulated service handing out
 * references in creation order, so they can aim a setting at an object that doesn't exist yet.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "engine/MIDIEngine.h"
#include "tests/engine/EngineTestSupport.h"

namespace korvane {
namespace {

using Step = midi::SimulatedMIDIServices::CreateStep;
using testing::cv;
using testing::TestList;
namespace status = midi::status;

// Output and input names, stored IDs of 0 so nothing is restored, and no notification handler.
EngineStartConfig defaultConfig() { return {"Korvane Out", "Korvane In", 0, 0, {}}; }

TEST(MIDIEngineStart, CreatesTheFiveObjectsWithTheirNames) {
  midi::SimulatedMIDIServices services;
  MIDIEngine engine(services);
  auto result = engine.start({"My Out", "", 0, 0, {}});
  ASSERT_TRUE(std::holds_alternative<EngineStartIDs>(result));
  const auto refs = engine.refs();
  EXPECT_NE(refs.client, 0u);
  EXPECT_EQ(services.nameOf(refs.client), "Korvane");
  EXPECT_EQ(services.nameOf(refs.input), "Input");
  EXPECT_EQ(services.nameOf(refs.output), "Output");
  EXPECT_EQ(services.nameOf(refs.virtualSource), "My Out");
  EXPECT_EQ(services.nameOf(refs.virtualDestination), "");  // an empty name is used unchanged
  // Only the engine's virtual source exists, since this test adds no devices.
  ASSERT_EQ(services.sourceCount(), 1u);
  EXPECT_EQ(services.source(0), refs.virtualSource);
  EXPECT_EQ(services.destination(0), refs.virtualDestination);
}

// sourcesCreated and destinationsCreated count the engine objects expected to survive a failure at
// step, on top of the one device source and one device destination the test adds. Only the
// destination step leaves one behind: the virtual source made just before it.
struct FailureCase {
  Step step;
  const char* operation;
  std::size_t sourcesCreated;
  std::size_t destinationsCreated;
};

// Lets test listings show the operation text instead of the struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.operation; }

class MIDIEngineStartFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MIDIEngineStartFailure, ReportsTheStepAndLeavesTheRefsZero) {
  const FailureCase& c = GetParam();
  midi::SimulatedMIDIServices services;
  const auto keys = services.addDeviceSource("Keys", "usb");
  const auto synth = services.addDeviceDestination("Synth", "usb");
  // Only the step under test is given the failing status -50; the other creation steps keep their
  // default result.
  services.setCreateStatus(c.step, -50);
  {
    MIDIEngine engine(services);
    auto result = engine.start(defaultConfig());
    ASSERT_TRUE(std::holds_alternative<MIDIEngineError>(result));
    const auto& error = std::get<MIDIEngineError>(result);
    // The error carries the operation's text and the service status unchanged.
    EXPECT_EQ(error, (MIDIEngineError{c.operation, -50}));
    EXPECT_EQ(error.errorDescription(), std::string("Couldn't ") + c.operation + " (MIDI error -50).");
    // With the system's reason, the description gives it on a line of its own.
    const MIDIEngineError reasoned{c.operation, -50, "Permission to open /dev/snd/seq was denied."};
    EXPECT_EQ(reasoned.errorDescription(), std::string("Couldn't ") + c.operation +
                                               " (MIDI error -50).\nPermission to open /dev/snd/seq was denied.");
    const auto refs = engine.refs();
    EXPECT_EQ(refs.client, 0u);
    EXPECT_EQ(refs.input, 0u);
    EXPECT_EQ(refs.output, 0u);
    EXPECT_EQ(refs.virtualSource, 0u);
    EXPECT_EQ(refs.virtualDestination, 0u);
    // Objects created before stay; later steps never ran.
    EXPECT_EQ(services.sourceCount(), 1u + c.sourcesCreated);
    EXPECT_EQ(services.destinationCount(), 1u + c.destinationsCreated);
    // A client exists afterwards unless creating the client was the step that failed.
    EXPECT_EQ(services.clients().size(), c.step == Step::client ? 0u : 1u);

    const std::vector<std::uint32_t> words{cv(0x90, 1, 1)};
    // Both send paths answer invalidPort, because a failed start stores no refs.
    EXPECT_EQ(engine.send(words, OutputTarget::toEndpoint(synth)), status::invalidPort);
    EXPECT_EQ(engine.send(words, OutputTarget::ownVirtualSource()), status::invalidPort);
    const std::vector<midi::ObjectRef> sources{keys};
    engine.connectSources(sources);
    EXPECT_EQ(services.connectCalls(), 0u);
    EXPECT_EQ(services.totalSendCalls(), 0u);
  }
  EXPECT_TRUE(services.clients().empty());  // the destructor disposed what was created
}

// The name generator yields step0 to step4 in the listed order, which is the order start creates
// the objects in.
INSTANTIATE_TEST_SUITE_P(
    EachStep, MIDIEngineStartFailure,
    ::testing::Values(FailureCase{Step::client, "create the MIDI client", 0, 0},
                      FailureCase{Step::inputPort, "create the input port", 0, 0},
                      FailureCase{Step::outputPort, "create the output port", 0, 0},
                      FailureCase{Step::source, "create the virtual source", 0, 0},
                      FailureCase{Step::destination, "create the virtual destination", 1, 0}),
    [](const auto& param) { return "step" + std::to_string(param.index); });

TEST(MIDIEngineStart, FirstLaunchTakesTheAssignedIDs) {
  midi::SimulatedMIDIServices services;
  MIDIEngine engine(services);
  auto ids = std::get<EngineStartIDs>(engine.start(defaultConfig()));
  // With stored IDs of 0, the engine keeps whatever IDs the service assigned and reports them
  // back.
  EXPECT_NE(ids.sourceID, 0);
  EXPECT_NE(ids.destinationID, 0);
  EXPECT_EQ(ids.sourceID, services.uniqueIDOf(engine.refs().virtualSource));
  EXPECT_EQ(ids.destinationID, services.uniqueIDOf(engine.refs().virtualDestination));
}

TEST(MIDIEngineStart, StoredIDsAreRestored) {
  midi::SimulatedMIDIServices services;
  MIDIEngine engine(services);
  // A negative value is restored as given, just like a positive one.
  auto ids = std::get<EngineStartIDs>(engine.start({"Out", "In", 1234, -99, {}}));
  EXPECT_EQ(ids, (EngineStartIDs{1234, -99}));
  EXPECT_EQ(services.uniqueIDOf(engine.refs().virtualSource), 1234);
  EXPECT_EQ(services.uniqueIDOf(engine.refs().virtualDestination), -99);
}

TEST(MIDIEngineStart, ARefusedSourceIDGetsTheAssignedOneWhileTheDestinationKeepsItsOwn) {
  midi::SimulatedMIDIServices services;
  // The service refuses a source ID that another endpoint already holds. The engine then falls
  // back to the assigned one, while the destination's request is unaffected.
  services.addAppSource("Other app", 1234);  // holds the stored source ID
  MIDIEngine engine(services);
  auto ids = std::get<EngineStartIDs>(engine.start({"Out", "In", 1234, 5678, {}}));
  EXPECT_NE(ids.sourceID, 1234);
  EXPECT_NE(ids.sourceID, 0);
  EXPECT_EQ(ids.sourceID, services.uniqueIDOf(engine.refs().virtualSource));
  EXPECT_EQ(ids.destinationID, 5678);
}

TEST(MIDIEngineStart, ARefusedAndUnreadableIDCountsAsZero) {
  // The simulated service hands out references in order (client, input,
  // output, source, destination), and settings made for a reference that
  // doesn't exist yet apply when it is created.
  midi::SimulatedMIDIServices services;
  MIDIEngine probe(services);
  ASSERT_TRUE(std::holds_alternative<EngineStartIDs>(probe.start(defaultConfig())));
  // The probe's destination is reference D, so the next engine gets client D+1, input D+2, output
  // D+3 and virtual source D+4. Both setting and reading that source's ID are made to fail.
  const midi::ObjectRef nextSource = probe.refs().virtualDestination + 4;
  services.setUniqueIDSetStatus(nextSource, status::notPermitted);
  services.setPropertyGetStatus(nextSource, status::unknownProperty);
  MIDIEngine engine(services);
  auto ids = std::get<EngineStartIDs>(engine.start({"Out", "In", 4242, 4343, {}}));
  ASSERT_EQ(engine.refs().virtualSource, nextSource);
  // With neither the stored nor the assigned source ID available, 0 is reported, and the
  // destination still gets 4343.
  EXPECT_EQ(ids, (EngineStartIDs{0, 4343}));
}

TEST(MIDIEngineStart, AStoredIDOfZeroIsNeverSet) {
  midi::SimulatedMIDIServices services;
  MIDIEngine probe(services);
  ASSERT_TRUE(std::holds_alternative<EngineStartIDs>(probe.start(defaultConfig())));
  // The same order puts the second engine's virtual destination at D+5.
  const midi::ObjectRef nextDestination = probe.refs().virtualDestination + 5;
  // A set would fail loudly; a stored 0 only reads the assigned ID back.
  services.setUniqueIDSetStatus(nextDestination, status::notPermitted);
  MIDIEngine engine(services);
  auto ids = std::get<EngineStartIDs>(engine.start(defaultConfig()));
  EXPECT_EQ(ids.destinationID, services.uniqueIDOf(nextDestination));
  EXPECT_NE(ids.destinationID, 0);
}

TEST(MIDIEngineStart, NotificationsOneToFourReachTheHandler) {
  midi::SimulatedMIDIServices services;
  MIDIEngine engine(services);
  std::atomic<int> calls{0};
  // The lambda counts every notification the engine forwards.
  ASSERT_TRUE(std::holds_alternative<EngineStartIDs>(engine.start({"Out", "In", 0, 0, [&] { ++calls; }})));
  using ID = midi::NotificationID;
  for (auto id : {ID::setupChanged, ID::objectAdded, ID::objectRemoved, ID::propertyChanged}) services.notify(id);
  EXPECT_EQ(calls, 4);
  // Subscription changes, I/O errors and the unnamed values 6 and 0 never reach the handler.
  for (auto id : {ID::subscriptionChanged, ID::ioError, static_cast<ID>(6), static_cast<ID>(0)}) services.notify(id);
  EXPECT_EQ(calls, 4);
}

// The ALSA sequencer announces a client's own port creations and renames to
// that client too: start-up and a rename each ask the model to list ports again.
TEST(MIDIEngineStart, OwnCreationsAndRenamesRaiseSetupChangesWhereTheSystemAnnouncesThem) {
  midi::SimulatedMIDIServices services;
  services.setAnnouncesOwnChanges(true);
  MIDIEngine engine(services);
  std::atomic<int> calls{0};
  ASSERT_TRUE(std::holds_alternative<EngineStartIDs>(engine.start({"Out", "In", 0, 0, [&] { ++calls; }})));
  EXPECT_EQ(calls, 8);  // input port, output port, source, destination: objectAdded + setupChanged each
  calls = 0;
  engine.renameVirtualEndpoints("Renamed Out", "Renamed In");
  // Renaming the two endpoints reaches the handler four times.
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(services.nameOf(engine.refs().virtualSource), "Renamed Out");

  midi::SimulatedMIDIServices quiet;  // off by default
  MIDIEngine other(quiet);
  calls = 0;
  ASSERT_TRUE(std::holds_alternative<EngineStartIDs>(other.start({"Out", "In", 0, 0, [&] { ++calls; }})));
  other.renameVirtualEndpoints("A", "B");
  // Without announcements, neither start nor rename calls the handler.
  EXPECT_EQ(calls, 0);
}

TEST(MIDIEngineStart, ReceiveCallbacksBeforeTheRefsAreStoredAreSafe) {
  // A list delivered to the virtual destination while start-up still runs
  // (here: from the notification fired by the ID restoring's property set)
  // is captured with source 0.
  midi::SimulatedMIDIServices services;
  MIDIEngine engine(services);
  // The engine was never started. The input-port path takes its source from the argument, here 77,
  // so it needs no stored refs.
  engine.receiveFromVirtualDestination(TestList().packet(5, {cv(0x90, 1, 1)}));
  engine.receiveFromInputPort(TestList().packet(5, {cv(0x90, 2, 1)}), 77);
  const auto drained = engine.drain();
  // Both lists are captured, in the order they were received.
  ASSERT_EQ(drained.events.size(), 2u);
  EXPECT_EQ(drained.events[0].source, 0u);
  EXPECT_EQ(drained.events[1].source, 77u);
}

TEST(MIDIEngineStart, RunsOnce) {
  midi::SimulatedMIDIServices services;
  MIDIEngine engine(services);
  ASSERT_TRUE(std::holds_alternative<EngineStartIDs>(engine.start(defaultConfig())));
  const auto refs = engine.refs();
  // A second start fails instead of creating another client, and the first start's refs stay in
  // place.
  auto again = engine.start(defaultConfig());
  ASSERT_TRUE(std::holds_alternative<MIDIEngineError>(again));
  EXPECT_EQ(engine.refs().client, refs.client);
  EXPECT_EQ(services.clients().size(), 1u);
}

TEST(HandleNotification, ForwardsOnlySetupChanges) {
  int calls = 0;
  const std::function<void()> handler = [&] { ++calls; };
  // Of the eleven values from -1 to 9, only four call the handler.
  for (int id = -1; id <= 9; ++id) handleNotification({static_cast<midi::NotificationID>(id), 0}, handler);
  EXPECT_EQ(calls, 4);
  // An empty std::function must not be invoked, because calling one throws std::bad_function_call.
  handleNotification({midi::NotificationID::setupChanged, 0}, {});  // no handler: nothing
}

}  // namespace
}  // namespace korvane
