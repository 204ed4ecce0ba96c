/*
 * Tests the endpoint layer against a scripted MIDI system. It covers how a raw string and a driver
 * owner map to a PortKind, how endpointInfo builds an EndpointInfo from an endpoint's properties,
 * entity and device, how the listings walk the index lists, and how resolveEndpoint finds a saved
 * PortRef among listed endpoints. FakeServices keeps its objects in a map keyed by ObjectRef, and
 * each query fails when the object or the asked field is missing. The property reads write junk
 * into their output before failing, so the expected results also show that endpointInfo ignores
 * the outputs of failed calls.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Endpoints.h"

namespace korvane {
namespace {

using midi::ObjectRef;
using midi::Status;

// A small in-test MIDI system: objects with properties, endpoints with
// entities, entities with devices. Everything it is not asked about fails.
class FakeServices : public midi::MIDIServices {
 public:
  // One object of the fake system. Each absent optional makes the matching query fail, so a test
  // picks which reads succeed by leaving fields empty.
  struct Object {
    std::optional<std::int32_t> uniqueID;
    std::optional<std::string> name;
    std::optional<std::string> displayName;
    std::optional<std::string> driverOwner;
    std::optional<ObjectRef> entity;  // for endpoints; none = the call fails
    std::optional<ObjectRef> device;  // for entities; none = the call fails
  };
  // Every object by its reference. The operator[] calls in addDeviceEndpoint and in the tests
  // create entries on demand, so an object named only as an entity or device exists with all other
  // fields empty.
  std::map<ObjectRef, Object> objects;
  // The slots that source() and destination() read in index order; a 0 here stands for a slot with
  // no endpoint.
  std::vector<ObjectRef> sources;
  std::vector<ObjectRef> destinations;
  // Counts every integer-property read, failed or not, so a test can check that listing nothing
  // reads no properties.
  mutable int integerReads = 0;

  Status createClient(std::string_view, midi::NotificationHandler, ObjectRef&) override { return fail; }
  Status disposeClient(ObjectRef) override { return fail; }
  Status createInputPort(ObjectRef, std::string_view, midi::Protocol, midi::InputReceiveHandler, ObjectRef&) override {
    return fail;
  }
  Status createOutputPort(ObjectRef, std::string_view, ObjectRef&) override { return fail; }
  Status createSource(ObjectRef, std::string_view, midi::Protocol, ObjectRef&) override { return fail; }
  Status createDestination(ObjectRef, std::string_view, midi::Protocol, midi::DestinationReceiveHandler,
                           ObjectRef&) override {
    return fail;
  }
  Status setIntegerProperty(ObjectRef, midi::IntegerProperty, std::int32_t) override { return fail; }
  // Answers any integer property with the object's uniqueID, whichever property is asked for.
  Status getIntegerProperty(ObjectRef object, midi::IntegerProperty, std::int32_t& value) override {
    ++integerReads;
    const auto found = objects.find(object);
    if (found == objects.end() || !found->second.uniqueID) {
      value = 12345;  // garbage on failure must not leak through
      return midi::status::unknownProperty;
    }
    value = *found->second.uniqueID;
    return midi::status::ok;
  }
  Status getStringProperty(ObjectRef object, midi::StringProperty property, std::string& value) override {
    const auto found = objects.find(object);
    if (found == objects.end()) return midi::status::objectNotFound;
    const Object& o = found->second;
    // name and displayName select their own fields; any other string property reads driverOwner.
    const std::optional<std::string>* field = property == midi::StringProperty::name          ? &o.name
                                              : property == midi::StringProperty::displayName ? &o.displayName
                                                                                              : &o.driverOwner;
    // A missing field fails with "garbage" written into the output, so a caller that used the
    // value anyway would show it in the results.
    if (!*field) {
      value = "garbage";
      return midi::status::unknownProperty;
    }
    value = **field;
    return midi::status::ok;
  }
  Status setStringProperty(ObjectRef, midi::StringProperty, std::string_view) override { return fail; }
  std::size_t sourceCount() override { return sources.size(); }
  // Past the end an index gives 0, the same as an empty slot in the list.
  ObjectRef source(std::size_t index) override { return index < sources.size() ? sources[index] : 0; }
  std::size_t destinationCount() override { return destinations.size(); }
  ObjectRef destination(std::size_t index) override { return index < destinations.size() ? destinations[index] : 0; }
  // Fails only when the entity field is absent; a present entity of 0 succeeds and returns 0,
  // which endpointInfo must treat as no entity.
  Status endpointEntity(ObjectRef endpoint, ObjectRef& entity) override {
    const auto found = objects.find(endpoint);
    if (found == objects.end() || !found->second.entity) return midi::status::objectNotFound;
    entity = *found->second.entity;
    return midi::status::ok;
  }
  // Same rule one level down: a missing device fails, while a device of 0 succeeds and returns 0.
  Status entityDevice(ObjectRef entity, ObjectRef& device) override {
    const auto found = objects.find(entity);
    if (found == objects.end() || !found->second.device) return midi::status::objectNotFound;
    device = *found->second.device;
    return midi::status::ok;
  }
  Status connectSource(ObjectRef, ObjectRef, std::uintptr_t) override { return fail; }
  Status disconnectSource(ObjectRef, ObjectRef) override { return fail; }
  Status send(ObjectRef, ObjectRef, const midi::EventList&) override { return fail; }
  Status received(ObjectRef, const midi::EventList&) override { return fail; }
  midi::HostTime hostTime() const override { return 0; }

  // An endpoint on entity `entity` of a device with the given driver owner.
  void addDeviceEndpoint(ObjectRef endpoint, std::int32_t uniqueID, std::string name, ObjectRef entity,
                         ObjectRef device, std::optional<std::string> owner) {
    // The endpoint gets `name` as both name and display name, no driver owner, and the given
    // entity.
    objects[endpoint] = {uniqueID, name, name, std::nullopt, entity, std::nullopt};
    // operator[] creates the entity and device when absent and otherwise changes only this field,
    // so two endpoints can share one entity and device.
    objects[entity].device = device;
    objects[device].driverOwner = std::move(owner);
  }

 private:
  // The status of every call the tests never make, distinct from the objectNotFound and
  // unknownProperty the queries return.
  static constexpr Status fail = midi::status::notPermitted;
};

// ---- PortKind ----------------------------------------------------------------

TEST(Endpoints, PortKindRawValues) {
  // virtualPort's raw form is "virtual", not its enumerator name.
  const std::vector<std::pair<PortKind, std::string_view>> cases = {
      {PortKind::usb, "usb"}, {PortKind::network, "network"}, {PortKind::bluetooth, "bluetooth"},
      {PortKind::iac, "iac"}, {PortKind::virtualPort, "virtual"}, {PortKind::app, "app"},
      {PortKind::other, "other"}};
  for (const auto& [kind, raw] : cases) {
    EXPECT_EQ(rawValue(kind), raw);
    EXPECT_EQ(portKindFromRaw(raw), kind);
    // A kind hashes exactly as its raw string does.
    EXPECT_EQ(std::hash<PortKind>{}(kind), std::hash<std::string_view>{}(raw));
  }
  // Parsing accepts only the exact raw string: another case, the enumerator name, an empty string
  // or a trailing blank gives no kind.
  EXPECT_FALSE(portKindFromRaw("USB"));
  EXPECT_FALSE(portKindFromRaw("virtualPort"));
  EXPECT_FALSE(portKindFromRaw(""));
  EXPECT_FALSE(portKindFromRaw("usb "));
}

// ---- driver owner ------------------------------------------------------------

TEST(Endpoints, DriverOwnerClassification) {
  // Matching ignores case. Where an owner names several kinds, iac beats usb, rtp beats usb and
  // bluetooth beats usb, and bledriver counts only at the end of the owner.
  const std::vector<std::pair<std::string_view, PortKind>> cases = {
      {"alsa.seq.iac.loopback", PortKind::iac},
      {"ALSA.SEQ.IAC.LOOPBACK", PortKind::iac},  // whatever the case
      {"my-iac-usb-driver", PortKind::iac},  // iac wins over usb
      {"usb.iac", PortKind::iac},
      {"alsa.network.bridge", PortKind::network},
      {"Network Session", PortKind::network},
      {"rtp-usb", PortKind::network},  // rtp wins over usb
      {"alsa.bluetooth.bridge", PortKind::bluetooth},
      {"alsa.seq.bledriver", PortKind::bluetooth},
      {"bledriver extra", PortKind::other},  // only a trailing bledriver counts
      {"bluetooth usb", PortKind::bluetooth},
      {"alsa.usb.card", PortKind::usb},
      {"snd-usb-audio", PortKind::usb},
      {"Usb", PortKind::usb},
      {"", PortKind::other},
      {"snd-virmidi", PortKind::other},
      {"Midi Through", PortKind::other},
  };
  for (const auto& [owner, kind] : cases) EXPECT_EQ(portKindForDriverOwner(owner), kind) << owner;
}

// ---- endpointInfo --------------------------------------------------------------

TEST(Endpoints, EndpointInfoOfADeviceEndpoint) {
  // Endpoint 10 sits on entity 20 of device 30, whose driver owner makes the port usb.
  FakeServices services;
  services.addDeviceEndpoint(10, 777, "Keystation", 20, 30, "alsa.usb.card");
  // The display name differs from the name, to show that it is the one used.
  services.objects[10].displayName = "Keystation 49 MK3";
  const auto info = endpointInfo(services, 10);
  ASSERT_TRUE(info);
  // Fields in order: unique ID, endpoint reference, name, kind, entity.
  EXPECT_EQ(*info, (EndpointInfo{777, 10, "Keystation 49 MK3", PortKind::usb, 20}));
}

TEST(Endpoints, EndpointInfoFallbacks) {
  FakeServices services;
  // Reference 0 is no endpoint, so it gives no info at all.
  EXPECT_FALSE(endpointInfo(services, 0));

  // Nothing readable at all: unique ID 0, "Unnamed port", no entity → virtual.
  services.objects[1] = {};
  // The fake writes 12345 before failing the ID read, so the 0 here shows that the failed call's
  // output is discarded.
  EXPECT_EQ(endpointInfo(services, 1), (EndpointInfo{0, 1, "Unnamed port", PortKind::virtualPort, 0}));

  // Display name unreadable: the name is used.
  services.objects[2] = {5, std::string("Plain"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // Only the name is readable here; the display name is missing.
  EXPECT_EQ(endpointInfo(services, 2)->name, "Plain");

  // An empty display name that can be read is present and wins.
  services.objects[3] = {5, std::string("Plain"), std::string(""), std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(endpointInfo(services, 3)->name, "");

  // Entity 0 counts as no entity.
  services.objects[4] = {9, std::string("App port"), std::nullopt, std::nullopt, ObjectRef{0}, std::nullopt};
  EXPECT_EQ(endpointInfo(services, 4), (EndpointInfo{9, 4, "App port", PortKind::virtualPort, 0}));

  // An entity without a device (call fails) → other, entity kept.
  services.objects[5] = {6, std::string("Orphan"), std::nullopt, std::nullopt, ObjectRef{50}, std::nullopt};
  // Entity 50 exists but has no device field, so entityDevice fails; the entity is still kept
  // while the kind falls back to other.
  services.objects[50] = {};
  EXPECT_EQ(endpointInfo(services, 5), (EndpointInfo{6, 5, "Orphan", PortKind::other, 50}));

  // Device 0 → other.
  services.objects[6] = {6, std::string("Orphan"), std::nullopt, std::nullopt, ObjectRef{60}, std::nullopt};
  // Here the device call succeeds but returns 0, which also gives other.
  services.objects[60].device = 0;
  EXPECT_EQ(endpointInfo(services, 6)->kind, PortKind::other);

  // An unreadable driver owner → other.
  services.addDeviceEndpoint(7, 70, "Thing", 71, 72, std::nullopt);
  EXPECT_EQ(endpointInfo(services, 7), (EndpointInfo{70, 7, "Thing", PortKind::other, 71}));

  // A negative unique ID is kept.
  services.addDeviceEndpoint(8, -42, "Negative", 81, 82, "alsa.seq.iac.loopback");
  EXPECT_EQ(endpointInfo(services, 8), (EndpointInfo{-42, 8, "Negative", PortKind::iac, 81}));
}

TEST(Endpoints, EndpointInfoOverride) {
  FakeServices services;
  services.objects[1] = {11, std::string("Korvane Out"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // The override sets the kind even for an endpoint with no entity, whose entity still reads as 0.
  EXPECT_EQ(endpointInfo(services, 1, PortKind::app)->kind, PortKind::app);
  // The 0 here comes from the failed entity lookup, not from the override.
  EXPECT_EQ(endpointInfo(services, 1, PortKind::app)->entity, 0u);
  services.addDeviceEndpoint(2, 22, "Bus 1", 20, 21, "alsa.seq.iac.loopback");
  const auto info = endpointInfo(services, 2, PortKind::app);
  // With an entity and an iac owner, the override still wins the kind, and entity 20 is still
  // looked up and kept.
  EXPECT_EQ(info, (EndpointInfo{22, 2, "Bus 1", PortKind::app, 20}));
  // The override gives no info for reference 0 either.
  EXPECT_FALSE(endpointInfo(services, 0, PortKind::app));
}

// ---- listing -----------------------------------------------------------------

TEST(Endpoints, ListingKeepsIndexOrderAndSkipsZero) {
  // Endpoints 3 and 4 share entity 90 and device 91, the layout of one bus's input and output.
  FakeServices services;
  services.addDeviceEndpoint(3, 300, "Midi Through Port-0", 90, 91, "alsa.seq.iac.loopback");
  services.addDeviceEndpoint(4, 400, "Midi Through Port-0", 90, 91, "alsa.seq.iac.loopback");
  services.objects[5] = {500, std::string("Other App"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  services.objects[6] = {};
  // Slot 1 holds 0 and is skipped. The other three come back in slot order, 5, 3 and 6, with 6
  // filled entirely by fallbacks.
  services.sources = {5, 0, 3, 6};
  services.destinations = {4};

  const auto sources = listSources(services);
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0], (EndpointInfo{500, 5, "Other App", PortKind::virtualPort, 0}));
  EXPECT_EQ(sources[1], (EndpointInfo{300, 3, "Midi Through Port-0", PortKind::iac, 90}));
  EXPECT_EQ(sources[2], (EndpointInfo{0, 6, "Unnamed port", PortKind::virtualPort, 0}));

  const auto destinations = listDestinations(services);
  ASSERT_EQ(destinations.size(), 1u);
  EXPECT_EQ(destinations[0], (EndpointInfo{400, 4, "Midi Through Port-0", PortKind::iac, 90}));
  // A bus's input and output share the entity.
  EXPECT_EQ(sources[1].entity, destinations[0].entity);
}

TEST(Endpoints, EmptyListings) {
  FakeServices services;
  EXPECT_TRUE(listSources(services).empty());
  EXPECT_TRUE(listDestinations(services).empty());
  // With no endpoints, not one integer property was read.
  EXPECT_EQ(services.integerReads, 0);
  // A list made only of empty slots still gives nothing.
  services.sources = {0, 0};
  EXPECT_TRUE(listSources(services).empty());
}

TEST(Endpoints, EndpointInfoHashAndEquality) {
  const EndpointInfo a{1, 2, "A", PortKind::usb, 3};
  EndpointInfo b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<EndpointInfo>{}(a), std::hash<EndpointInfo>{}(b));
  // The entity takes part in equality and hashing, so changing only it makes a distinct value and
  // a second set element.
  b.entity = 4;
  EXPECT_NE(a, b);
  const std::unordered_set<EndpointInfo> set = {a, b, a};
  EXPECT_EQ(set.size(), 2u);
  // A PortRef is a unique ID plus a name: the duplicate {1, "A"} collapses, while a change to
  // either field makes a new element, three in all.
  const std::unordered_set<PortRef> refs = {{1, "A"}, {1, "A"}, {1, "B"}, {2, "A"}};
  EXPECT_EQ(refs.size(), 3u);
}

// ---- resolveEndpoint -----------------------------------------------------------

TEST(Endpoints, ResolveEndpointOrder) {
  // Two names each appear twice and two entries have ID 0, so the cases show which duplicate wins.
  const std::vector<EndpointInfo> among = {
      {10, 1, "Synth", PortKind::usb, 0},
      {20, 2, "Keys", PortKind::usb, 0},
      {0, 3, "Unreadable", PortKind::virtualPort, 0},
      {30, 4, "Synth", PortKind::usb, 0},
      {40, 5, "Keys", PortKind::usb, 0},
      {0, 6, "Unreadable too", PortKind::virtualPort, 0},
  };
  struct Case {
    PortRef ref;
    std::optional<ObjectRef> found;
  };
  // A unique-ID match anywhere in the list wins, and only without one does the first exact name
  // match count. {30, "Keys"} picks 4 over the earlier name match 2, and {0, "Unreadable too"}
  // gives 3, because ID 0 matches entry 3 before the name could pick 6.
  const std::vector<Case> cases = {
      {{20, "Keys"}, 2},           // unique ID
      {{20, "Renamed"}, 2},        // the port was renamed
      {{30, "Keys"}, 4},           // a later unique-ID match beats an earlier name match
      {{99, "Keys"}, 2},           // came back with a new ID: first name match
      {{99, "Synth"}, 1},
      {{99, "synth"}, std::nullopt},   // case counts
      {{99, "Synth "}, std::nullopt},  // blanks count
      {{99, "Nothing"}, std::nullopt},
      {{0, "Nothing"}, 3},         // ID 0 matches the first unreadable ID
      {{0, "Unreadable too"}, 3},
  };
  for (const auto& c : cases) {
    const EndpointInfo* found = resolveEndpoint(c.ref, among);
    if (c.found) {
      ASSERT_NE(found, nullptr) << c.ref.name;
      EXPECT_EQ(found->ref, *c.found) << c.ref.name;
      // The result points into `among` itself, so it stays valid only while that vector does.
      EXPECT_GE(found, among.data());
      EXPECT_LT(found, among.data() + among.size());
    } else {
      EXPECT_EQ(found, nullptr) << c.ref.name;
    }
  }
  // An empty list finds nothing, even for a ref that would match.
  EXPECT_EQ(resolveEndpoint({10, "Synth"}, {}), nullptr);
}

}  // namespace
}  // namespace korvane
