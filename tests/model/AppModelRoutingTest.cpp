// Routing edits, compilation, loop detection, bypass.
#include "ModelFixture.h"

namespace korvane::testing {
namespace {

// Adds a third loopback bus so that loops through three buses can be built.
struct Routing : ModelFixture {
  midi::SimulatedMIDIServices::LoopbackBus busC;
  // The bus is added in the constructor, before start, so the model's first port listing already
  // includes it.
  Routing() { busC = sim.addLoopbackBus("Bus C"); }

  // Starts with the given working routes loaded from the state file.
  AppModel& startWith(const std::vector<Route>& routes) {
    PersistedState state = defaultPersistedState();
    state.workingRoutes = routes;
    writeState(state);
    return start();
  }
  PortRef ref(const std::string& name, std::int32_t id) const { return PortRef{id, name}; }
  // No model exists yet, so the endpoints are looked up by name in the simulation's own listing.
  // An unknown name gives a default EndpointInfo.
  Route makeRoute(const std::string& from, const std::string& to, bool enabled = true) {
    // Endpoints as the sim lists them (before a model exists).
    const auto source = [&](const std::string& name) {
      for (const auto& e : listSources(sim))
        if (e.name == name) return e;
      return EndpointInfo{};
    };
    const auto destination = [&](const std::string& name) {
      for (const auto& e : listDestinations(sim))
        if (e.name == name) return e;
      return EndpointInfo{};
    };
    return route(source(from), destination(to), enabled);
  }
  // routeStatus takes a whole Route, so the route is first looked up by ID in the model's current
  // list. An unknown ID records a failure and returns waiting.
  RouteStatus status(const QUuid& id) {
    for (const auto& r : model->routes())
      if (r.id == id) return model->routeStatus(r);
    ADD_FAILURE();
    return RouteStatus::waiting;
  }
  // Each panic is 32 words, so this counts whole panics sent to one destination.
  std::size_t panicsTo(midi::ObjectRef destination) const { return sim.sentTo(destination).size() / 32; }
};

TEST_F(Routing, AddingAndSelecting) {
  AppModel& m = start();
  m.addRoute(inPort("Keyboard"), outPort("Synth"));
  ASSERT_EQ(m.routes().size(), 1u);
  const Route& added = m.routes()[0];
  EXPECT_TRUE(added.isEnabled);
  EXPECT_EQ(added.input, (PortRef{1001, "Keyboard"}));
  // A new route is enabled with types set to 31 and a velocity scale of 100. It becomes the
  // selection and is active at once.
  EXPECT_EQ(added.types.rawValue, 31);
  EXPECT_EQ(added.velocityScale, 100);
  EXPECT_EQ(m.selectedRouteID(), added.id);
  EXPECT_EQ(AppModel::routeSummary(added), "All ch");
  EXPECT_EQ(m.routeStatus(added), RouteStatus::active);
  // A pair that already has a disabled route: add only selects, toggle enables.
  m.setRouteEnabled(added.id, false);
  m.setSelectedRouteID(std::nullopt);
  m.addRoute(inPort("Keyboard"), outPort("Synth"));
  EXPECT_EQ(m.routes().size(), 1u);
  EXPECT_FALSE(m.routes()[0].isEnabled);
  EXPECT_EQ(m.selectedRouteID(), m.routes()[0].id);
  m.toggleRoute(inPort("Keyboard"), outPort("Synth"));
  EXPECT_TRUE(m.routes()[0].isEnabled);
}

TEST_F(Routing, OfflinePortsAreListedOnceAndRefused) {
  Route gone = makeRoute("Keyboard", "Synth");
  // Both routes point to the same missing unique ID, 999, under different names. The matrix lists
  // that output once, using the first route's name.
  gone.output = PortRef{999, "Old synth"};
  Route goneAgain = gone;
  goneAgain.id = QUuid::createUuid();
  goneAgain.output.name = "Renamed synth";
  AppModel& m = startWith({gone, goneAgain});
  const auto outputs = m.matrixOutputs();
  ASSERT_EQ(outputs.size(), m.outputs().size() + 1);
  EXPECT_EQ(outputs.back().ref.name, "Old synth");
  EXPECT_EQ(outputs.back().kindLabel(), "Offline");
  EXPECT_EQ(outputs[0].kindLabel(), "USB");
  EXPECT_EQ(outPort("Bus A").kindLabel(), "Virtual · Loopback");
  EXPECT_EQ(outPort("Korvane Out").kindLabel(), "Virtual · this app");
  const auto before = m.routes();
  // Adding a route to an offline output is refused, and the route list stays unchanged.
  m.addRoute(inPort("Bus A"), outputs.back());
  EXPECT_EQ(m.routes(), before);
  EXPECT_EQ(m.routeStatus(gone), RouteStatus::waiting);
  // Switching on a route with an offline end is never refused.
  m.setRouteEnabled(gone.id, false);
  m.setRouteEnabled(gone.id, true);
  EXPECT_TRUE(m.routes()[0].isEnabled);
}

TEST_F(Routing, ABusIntoItselfIsRefused) {
  AppModel& m = start();
  m.addRoute(inPort("Bus A"), outPort("Bus A"));
  EXPECT_TRUE(m.routes().empty());
  EXPECT_EQ(m.loopWarning(&input("Bus A"), &output("Bus A"), std::nullopt),
            "Routing Bus A to itself would echo forever");
}

TEST_F(Routing, LoopsThroughOtherBusesAreRefused) {
  AppModel& m = start();
  m.addRoute(inPort("Bus A"), outPort("Bus B"));
  ASSERT_EQ(m.routes().size(), 1u);
  m.addRoute(inPort("Bus B"), outPort("Bus A"));
  EXPECT_EQ(m.routes().size(), 1u);
  // The path starts at the proposed input and ends back at it, so its first and last names match.
  EXPECT_EQ(m.loopPath(&input("Bus B"), &output("Bus A"), std::nullopt),
            (std::vector<std::string>{"Bus B", "Bus A", "Bus B"}));
  EXPECT_EQ(m.loopWarning(&input("Bus B"), &output("Bus A"), std::nullopt), "Would loop forever: Bus B → Bus A → Bus B");
  m.addRoute(inPort("Bus B"), outPort("Bus C"));
  ASSERT_EQ(m.routes().size(), 2u);
  m.addRoute(inPort("Bus C"), outPort("Bus A"));
  EXPECT_EQ(m.routes().size(), 2u);
  EXPECT_EQ(m.loopWarning(&input("Bus C"), &output("Bus A"), std::nullopt),
            "Would loop forever: Bus C → Bus A → Bus B → Bus C");
  // Other kinds never take part.
  m.addRoute(inPort("Keyboard"), outPort("Bus A"));
  // Keyboard, a USB device, and the app's own output do not extend the bus graph, so neither route
  // is refused.
  m.addRoute(inPort("Bus A"), outPort("Korvane Out"));
  EXPECT_EQ(m.routes().size(), 4u);
}

TEST_F(Routing, ALoopFromTheFileStopsTheLaterRoute) {
  const Route ab = makeRoute("Bus A", "Bus B");
  const Route ba = makeRoute("Bus B", "Bus A");
  AppModel& m = startWith({ab, ba});
  EXPECT_EQ(status(ab.id), RouteStatus::active);
  // When the file's routes form a loop, the route later in the list gets the loop status.
  // compileRoutes leaves it out, so only Bus A appears as a source.
  EXPECT_EQ(status(ba.id), RouteStatus::loop);
  const RouteTable table = m.compileRoutes();
  ASSERT_EQ(table.bySource.size(), 1u);
  EXPECT_EQ(table.bySource.begin()->first, busA.source);
  m.deleteRoute(ab.id);
  // Deleting ab breaks the loop, so ba becomes active, and the selection moves to ba.
  EXPECT_EQ(status(ba.id), RouteStatus::active);
  EXPECT_EQ(m.selectedRouteID(), ba.id);
}

TEST_F(Routing, ADisabledRouteThatWouldLoop) {
  const Route ab = makeRoute("Bus A", "Bus B");
  const Route ba = makeRoute("Bus B", "Bus A", false);
  AppModel& m = startWith({ab, ba});
  // A disabled route keeps the loop status, because enabling it would close the loop. Both
  // setRouteEnabled and toggleRoute refuse to turn it on.
  EXPECT_EQ(status(ba.id), RouteStatus::loop);
  m.setRouteEnabled(ba.id, true);
  EXPECT_FALSE(m.routes()[1].isEnabled);
  m.toggleRoute(inPort("Bus B"), outPort("Bus A"));
  EXPECT_FALSE(m.routes()[1].isEnabled);
  EXPECT_EQ(m.selectedRouteID(), ba.id);  // selected also when refused
  m.setRouteEnabled(ab.id, false);        // switching off is always possible
  EXPECT_FALSE(m.routes()[0].isEnabled);
  // Once ab is off, ab shows disabled and not loop, since ba is off too and no cycle could form.
  EXPECT_EQ(status(ab.id), RouteStatus::disabled);  // ba is off, so nothing would loop
}

TEST_F(Routing, ALoopbackOutputWithoutAnInputClosesNoLoop) {
  // The driver string is what makes this output show as a loopback, but "Lonely out" has no
  // matching source, so a path that reaches it cannot continue.
  const auto device = sim.addDevice("Lonely", "alsa.seq.iac.loopback");
  const auto entity = sim.addEntity(device, "Lonely");
  sim.addDestination({"Lonely out", std::nullopt, entity, 5555});
  AppModel& m = start();
  EXPECT_EQ(outPort("Lonely out").kindLabel(), "Virtual · Loopback");
  m.addRoute(inPort("Bus A"), outPort("Lonely out"));
  m.addRoute(inPort("Bus B"), outPort("Bus A"));
  EXPECT_EQ(m.routes().size(), 2u);
  EXPECT_FALSE(m.loopPath(&input("Bus A"), &output("Lonely out"), std::nullopt));
  EXPECT_EQ(m.loopWarning(&input("Bus A"), &output("Bus B"), std::nullopt), "Would loop forever: Bus A → Bus B → Bus A");
  // Excluding the route that closes the path removes the loop.
  EXPECT_FALSE(m.loopPath(&input("Bus A"), &output("Bus B"), m.routes()[1].id));
}

TEST_F(Routing, StatusesAndBypass) {
  const Route live = makeRoute("Keyboard", "Synth");
  const Route off = makeRoute("Keyboard", "Bus A", false);
  AppModel& m = startWith({live, off});
  // Statuses follow the order of the list passed in.
  EXPECT_EQ(m.routeStatuses(m.routes()), (std::vector<RouteStatus>{RouteStatus::active, RouteStatus::disabled}));
  m.toggleBypass();
  EXPECT_TRUE(m.routingBypassed());
  EXPECT_EQ(status(live.id), RouteStatus::bypassed);
  EXPECT_EQ(status(off.id), RouteStatus::disabled);
  // Bypass sends one panic to each output of an enabled route. Bus A belongs only to the disabled
  // route, so it gets none.
  EXPECT_EQ(panicsTo(synth), 1u);   // the routed output got the panic
  EXPECT_EQ(panicsTo(busA.destination), 0u);
  const auto panic = sim.sentTo(synth);
  EXPECT_EQ(panic[0], 0x20B04000u);
  EXPECT_EQ(panic[1], 0x20B07B00u);
  EXPECT_EQ(panic[31], 0x20BF7B00u);
  // The engine stopped routing before the panic: a note now goes nowhere.
  sim.clearSent();
  sim.deliver(keyboard, Words(0, {noteOnWord(60, 100)}));
  EXPECT_TRUE(sim.sentTo(synth).empty());
  m.toggleBypass();  // turning off sends nothing, routes at once
  EXPECT_TRUE(sim.sentTo(synth).empty());
  sim.deliver(keyboard, Words(0, {noteOnWord(60, 100)}));
  EXPECT_EQ(sim.sentTo(synth), (std::vector<std::uint32_t>{noteOnWord(60, 100)}));
}

TEST_F(Routing, BypassWithoutRoutesSendsNoPanic) {
  AppModel& m = start();
  m.toggleBypass();
  // With no enabled routes there is nothing to panic, so no send call is made at all.
  EXPECT_EQ(sim.totalSendCalls(), 0u);
}

TEST_F(Routing, EditsReachTheEngineAtTheNextTick) {
  AppModel& m = start();
  m.addRoute(inPort("Keyboard"), outPort("Synth"));
  sim.deliver(keyboard, Words(0, {noteOnWord(60, 100)}));
  // Until the next tick installs a table, a new route has no effect in the engine.
  EXPECT_TRUE(sim.sentTo(synth).empty());  // nothing installed before the first tick
  tickAfter(0.033);
  ASSERT_TRUE(m.appliedRoutes());
  sim.deliver(keyboard, Words(0, {noteOnWord(60, 100)}));
  EXPECT_EQ(sim.sentTo(synth).size(), 1u);
  auto routes = m.routes();
  // A transpose of 12 takes note 60 to 72 once the following tick installs the change.
  routes[0].transpose = 12;
  m.setRoutes(routes);
  tickAfter(0.033);
  sim.clearSent();
  sim.deliver(keyboard, Words(0, {noteOnWord(60, 100)}));
  EXPECT_EQ(sim.sentTo(synth), (std::vector<std::uint32_t>{noteOnWord(72, 100)}));
}

TEST_F(Routing, Compilation) {
  Route r;
  r.channelIn = 16;
  r.channelOut = 17;
  r.velocityScale = 200;
  r.transpose = 1000;
  // Channels are 1-based in the route and 0-based when compiled, clamped to 0 to 15, so 16 and 17
  // both become 15. The velocity percent is divided by 100, and the transpose is clamped to ±128.
  // A USB output targets the given endpoint ID.
  CompiledRoute c = AppModel::compileRoute(r, 77, PortKind::usb);
  EXPECT_EQ(c.target, OutputTarget::toEndpoint(77));
  EXPECT_EQ(c.channelIn, 15);
  EXPECT_EQ(c.channelOut, 15);
  EXPECT_FLOAT_EQ(c.velocityScale, 2.0f);
  EXPECT_EQ(c.transpose, 128);
  r.channelIn = 1;
  r.channelOut = 0;
  r.velocityScale = 25;
  r.transpose = -1000;
  // Channel 0 is clamped up to 0. For the app's own port the target is the own virtual source,
  // whatever endpoint ID is passed.
  c = AppModel::compileRoute(r, 77, PortKind::app);
  EXPECT_EQ(c.target, OutputTarget::ownVirtualSource());
  EXPECT_EQ(c.channelIn, 0);
  EXPECT_EQ(c.channelOut, 0);
  EXPECT_FLOAT_EQ(c.velocityScale, 0.25f);
  EXPECT_EQ(c.transpose, -128);
  r.channelIn.reset();
  r.channelOut.reset();
  c = AppModel::compileRoute(r, 77, PortKind::iac);
  // Unset channels stay unset, which means all channels.
  EXPECT_FALSE(c.channelIn);
  EXPECT_FALSE(c.channelOut);
}

TEST_F(Routing, Summaries) {
  Route r;
  EXPECT_EQ(AppModel::routeSummary(r), "All ch");
  r.channelIn = 2;
  r.channelOut = 5;
  r.transpose = -12;
  r.velocityScale = 80;
  // The parts are joined by " · ". Transpose and velocity appear only when they differ from 0 and
  // 100.
  EXPECT_EQ(AppModel::routeSummary(r), "Ch 2 · → ch 5 · -12 st · vel 80%");
  r = Route{};
  r.transpose = 7;
  // A positive transpose is shown with a plus sign.
  EXPECT_EQ(AppModel::routeSummary(r), "All ch · +7 st");
}

TEST_F(Routing, DeletingMovesTheSelection) {
  const Route a = makeRoute("Keyboard", "Synth");
  const Route b = makeRoute("Keyboard", "Bus A");
  AppModel& m = startWith({a, b});
  // On start, the first working route is selected.
  EXPECT_EQ(m.selectedRouteID(), a.id);
  m.deleteRoute(QUuid::createUuid());  // unknown: nothing
  EXPECT_EQ(m.routes().size(), 2u);
  // Deleting the selected route moves the selection to the route that followed it. Deleting the
  // last remaining route clears it.
  m.deleteRoute(a.id);
  EXPECT_EQ(m.selectedRouteID(), b.id);
  m.deleteRoute(b.id);
  EXPECT_FALSE(m.selectedRouteID());
}

TEST_F(Routing, StatusOfEveryCellMatchesOneByOne) {
  const Route ab = makeRoute("Bus A", "Bus B");
  const Route bc = makeRoute("Bus B", "Bus C");
  const Route ca = makeRoute("Bus C", "Bus A");
  const Route cb = makeRoute("Bus C", "Bus B", false);
  // A → B → C → A forms a cycle: the first two routes are active, and C → A closes the loop. The
  // disabled C → B would close B → C → B, so it shows loop too, while the disabled Keyboard →
  // Synth route shows disabled.
  AppModel& m = startWith({ab, bc, ca, cb, makeRoute("Keyboard", "Synth", false)});
  std::vector<RouteStatus> one;
  for (const auto& r : m.routes()) one.push_back(m.routeStatus(r));
  // Computing statuses for the whole list must agree with asking route by route.
  EXPECT_EQ(m.routeStatuses(m.routes()), one);
  EXPECT_EQ(one, (std::vector<RouteStatus>{RouteStatus::active, RouteStatus::active, RouteStatus::loop,
                                           RouteStatus::loop, RouteStatus::disabled}));
}

}  // namespace
}  // namespace korvane::testing
