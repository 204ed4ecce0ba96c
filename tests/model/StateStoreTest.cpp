/*
 * Checks the JSON persistence of the app state and of route presets: encoding and decoding a
 * PersistedState, saving it to a folder, exporting and importing preset files, and the UUID text
 * form. Tests build a filled state with sampleState and encode it. Many then turn the bytes into a
 * QJsonObject with json, edit that object and feed it back through text to decodeState or
 * importPresets. Decoding either returns a whole state or throws StateStore::Error, and the
 * failure table relies on that. Plain integer fields saturate to 32 bits, while IDs, flags, types
 * and UUIDs are checked strictly.
 */
#include "model/StateStore.h"

#include "model/AppModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Gives a route with a negative input ID, a channel, a type set, a negative transpose and a
// velocity scale, so signed values and optional fields all appear in the encoded form. Each call
// makes a fresh random id.
Route sampleRoute() {
  Route route;
  route.id = QUuid::createUuid();
  route.input = PortRef{-17, "Keyboard"};
  route.output = PortRef{42, "Synth"};
  route.channelIn = 2;
  route.types = MessageTypeSet{127};
  route.transpose = -12;
  route.velocityScale = 80;
  return route;
}

// Starts from the default state, so pads and the Default preset are present, then adds a preset
// "Live" with two routes. The working route has no channelIn, which the written-form test uses to
// check that absent optionals are omitted. The negative and positive IDs cover both signs.
PersistedState sampleState() {
  PersistedState state = defaultPersistedState();
  Route plain = sampleRoute();
  plain.channelIn.reset();
  plain.channelOut = 16;
  plain.isEnabled = false;
  state.presets.push_back(RoutePreset{QUuid::createUuid(), "Live", {sampleRoute(), plain}});
  state.currentPresetID = state.presets.back().id;
  state.workingRoutes = {plain};
  state.routingBypassed = true;
  state.monitorDisabledInputs = {-3, 7, 12};
  state.virtualSourceID = 123456;
  state.virtualDestinationID = -654321;
  return state;
}

// QJsonDocument::fromJson gives a null document for bad text, so json returns an empty object
// there instead of failing.
QJsonObject json(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }
QByteArray text(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

// Both a filled state and the default state must come back equal after encoding and then decoding.
TEST(StateStore, StateRoundTrips) {
  const PersistedState state = sampleState();
  EXPECT_EQ(StateStore::decodeState(StateStore::encodeState(state)), state);
  const PersistedState empty = defaultPersistedState();
  EXPECT_EQ(StateStore::decodeState(StateStore::encodeState(empty)), empty);
}

// QJsonObject returns its keys sorted, so this checks the exact set of top-level keys.
TEST(StateStore, WrittenForm) {
  PersistedState state = sampleState();
  const QJsonObject object = json(StateStore::encodeState(state));
  EXPECT_EQ(object.keys(), (QStringList{"currentPresetID", "monitorDisabledInputs", "pads", "presets",
                                        "routingBypassed", "virtualDestinationID", "virtualSourceID", "workingRoutes"}));
  // The current preset ID is written as 36 upper-case characters with hyphens and no braces.
  const QString id = object["currentPresetID"].toString();
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toUpper());
  EXPECT_FALSE(id.contains('{'));
  EXPECT_EQ(object["monitorDisabledInputs"].toArray(), (QJsonArray{-3, 7, 12}));
  const QJsonObject working = object["workingRoutes"].toArray()[0].toObject();
  EXPECT_FALSE(working.contains("channelIn"));  // absent optionals are left out
  EXPECT_EQ(working["channelOut"].toInt(), 16);
  EXPECT_EQ(working["input"].toObject(), (QJsonObject{{"name", "Keyboard"}, {"uniqueID", -17}}));
  EXPECT_EQ(working["types"].toInt(), 127);
  // Clearing the optional removes its key rather than writing null.
  state.currentPresetID.reset();
  EXPECT_FALSE(json(StateStore::encodeState(state)).contains("currentPresetID"));
}

// Reading is looser than writing: nulls read as absent, unknown keys are ignored at route and top
// level, and lower-case UUIDs parse, yet the routes still decode equal to the originals.
TEST(StateStore, ReadingAccepts) {
  const PersistedState state = sampleState();
  QJsonObject object = json(StateStore::encodeState(state));
  QJsonArray routes = object["workingRoutes"].toArray();
  QJsonObject route = routes[0].toObject();
  route["channelIn"] = QJsonValue::Null;                         // null reads as absent
  route["comment"] = "ignored";                                   // unknown keys are ignored
  route["id"] = route["id"].toString().toLower();                 // lower-case UUIDs parse
  routes[0] = route;
  object["workingRoutes"] = routes;
  object["extra"] = QJsonArray{1, 2};
  object["currentPresetID"] = QJsonValue::Null;
  const PersistedState read = StateStore::decodeState(text(object));
  EXPECT_EQ(read.workingRoutes, state.workingRoutes);
  EXPECT_FALSE(read.currentPresetID.has_value());
}

// Each plain integer takes any whole JSON number and saturates to int32. The int64 maximum,
// 4294967297 and 1e30 become 2147483647, while -5000000000 and -1e300 become -2147483648.
TEST(StateStore, PlainIntegerFieldsTakeAnyWholeNumberSaturatedTo32Bits) {
  QJsonObject object = json(StateStore::encodeState(sampleState()));
  QJsonArray routes = object["workingRoutes"].toArray();
  QJsonObject route = routes[0].toObject();
  route["transpose"] = QJsonValue(std::numeric_limits<qint64>::max());
  route["velocityScale"] = QJsonValue(qint64{-5'000'000'000});
  route["channelIn"] = QJsonValue(qint64{4'294'967'297});
  route["channelOut"] = 1e30;
  routes[0] = route;
  object["workingRoutes"] = routes;
  QJsonArray pads = object["pads"].toArray();
  QJsonObject pad = pads[0].toObject();
  pad["notes"] = QJsonArray{QJsonValue(qint64{99'999'999'999}), 60, -1e300};
  pads[0] = pad;
  object["pads"] = pads;
  const PersistedState read = StateStore::decodeState(text(object));
  const Route& r = read.workingRoutes[0];
  constexpr int most = std::numeric_limits<std::int32_t>::max();
  constexpr int least = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(r.transpose, most);
  EXPECT_EQ(r.velocityScale, least);
  EXPECT_EQ(r.channelIn, most);
  EXPECT_EQ(r.channelOut, most);
  EXPECT_EQ(read.pads[0].notes, (std::vector<int>{most, 60, least}));
  // Where they are used, the values are clamped to their own ranges.
  const CompiledRoute compiled = AppModel::compileRoute(r, 7, PortKind::usb);
  EXPECT_EQ(compiled.channelIn, 15u);
  EXPECT_EQ(compiled.channelOut, 15u);
  EXPECT_EQ(compiled.transpose, 128);

  // The preset file's version: any integer.
  QJsonObject presets = json(StateStore::exportPresets(sampleState().presets));
  for (const QJsonValue& version : {QJsonValue(std::numeric_limits<qint64>::min()), QJsonValue(1e300)}) {
    presets["version"] = version;
    EXPECT_EQ(StateStore::importPresets(text(presets)).size(), 2u);
  }
}

// Each case edits a fresh copy of a valid encoded state in one way that decodeState must refuse
// with StateStore::Error. The case name is streamed into the message, so a failing row is named.
TEST(StateStore, EveryReadFailure) {
  using Edit = std::function<void(QJsonObject&)>;
  // QJsonArray and QJsonObject hand out copies, so onRoute edits a copy of the first working route
  // and then writes both the route and the array back.
  const auto onRoute = [](std::function<void(QJsonObject&)> edit) -> Edit {
    return [edit](QJsonObject& object) {
      QJsonArray routes = object["workingRoutes"].toArray();
      QJsonObject route = routes[0].toObject();
      edit(route);
      routes[0] = route;
      object["workingRoutes"] = routes;
    };
  };
  struct Case {
    const char* name;
    Edit edit;
  };
  // Unlike plain integers, the IDs refuse 2147483648 and 1.5 instead of saturating. types refuses
  // 300 and -1, and transpose refuses 1.5. The current preset ID refuses braces, although the same
  // UUID without them parses.
  const Case cases[] = {
      {"missing pads", [](QJsonObject& o) { o.remove("pads"); }},
      {"missing presets", [](QJsonObject& o) { o.remove("presets"); }},
      {"missing routingBypassed", [](QJsonObject& o) { o.remove("routingBypassed"); }},
      {"missing virtualSourceID", [](QJsonObject& o) { o.remove("virtualSourceID"); }},
      {"missing monitorDisabledInputs", [](QJsonObject& o) { o.remove("monitorDisabledInputs"); }},
      {"bypass as number", [](QJsonObject& o) { o["routingBypassed"] = 1; }},
      {"ID as bool", [](QJsonObject& o) { o["virtualSourceID"] = true; }},
      {"ID beyond 32 bits", [](QJsonObject& o) { o["virtualDestinationID"] = 2147483648.0; }},
      {"ID fractional", [](QJsonObject& o) { o["virtualSourceID"] = 1.5; }},
      {"disabled input as text", [](QJsonObject& o) { o["monitorDisabledInputs"] = QJsonArray{"7"}; }},
      {"current preset braces",
       [](QJsonObject& o) { o["currentPresetID"] = "{" + o["currentPresetID"].toString() + "}"; }},
      {"current preset not a UUID", [](QJsonObject& o) { o["currentPresetID"] = "not-a-uuid"; }},
      {"current preset as number", [](QJsonObject& o) { o["currentPresetID"] = 5; }},
      {"presets as object", [](QJsonObject& o) { o["presets"] = QJsonObject{}; }},
      {"pad note as text",
       [](QJsonObject& o) {
         // The same copy and write-back as onRoute, applied to the first pad's notes.
         QJsonArray pads = o["pads"].toArray();
         QJsonObject pad = pads[0].toObject();
         pad["notes"] = QJsonArray{"60"};
         pads[0] = pad;
         o["pads"] = pads;
       }},
      {"types 300", onRoute([](QJsonObject& r) { r["types"] = 300; })},
      {"types -1", onRoute([](QJsonObject& r) { r["types"] = -1; })},
      {"isEnabled as text", onRoute([](QJsonObject& r) { r["isEnabled"] = "true"; })},
      {"transpose fractional", onRoute([](QJsonObject& r) { r["transpose"] = 1.5; })},
      {"channelIn as text", onRoute([](QJsonObject& r) { r["channelIn"] = "2"; })},
      {"route without id", onRoute([](QJsonObject& r) { r.remove("id"); })},
      {"port without name", onRoute([](QJsonObject& r) { r["input"] = QJsonObject{{"uniqueID", 1}}; })},
      {"port ID as bool", onRoute([](QJsonObject& r) { r["output"] = QJsonObject{{"uniqueID", false}, {"name", "x"}}; })},
      {"route UUID too short", onRoute([](QJsonObject& r) { r["id"] = r["id"].toString().left(35); })},
  };
  const QJsonObject valid = json(StateStore::encodeState(sampleState()));
  for (const auto& c : cases) {
    QJsonObject object = valid;
    c.edit(object);
    EXPECT_THROW(StateStore::decodeState(text(object)), StateStore::Error) << c.name;
  }
  // Text that is empty, cut short, a top-level array or null also throws instead of decoding to
  // some state.
  for (const char* broken : {"", "{", "[]", "null", "{\"pads\": []"})
    EXPECT_THROW(StateStore::decodeState(QByteArray(broken)), StateStore::Error) << broken;
}

// save creates the missing nested folders and writes the state file under them, and a second save
// replaces what the first one wrote.
TEST(StateStore, SaveCreatesTheFolderAndReplacesTheFile) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("deep/Korvane");
  PersistedState state = sampleState();
  StateStore::save(state, folder);
  QFile file(StateStore::fileURL(folder));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(StateStore::decodeState(file.readAll()), state);
  // Closing before the second save lets the same QFile reopen and read the replaced file from the
  // start.
  file.close();
  state.routingBypassed = false;
  StateStore::save(state, folder);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(StateStore::decodeState(file.readAll()), state);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"state.json"});  // no temporary left behind
}

// A folder named state.json stands where the file must go, so writing fails and save reports it as
// StateStore::Error.
TEST(StateStore, SaveFailureThrows) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("state.json");  // a folder where the file should go
  EXPECT_THROW(StateStore::save(sampleState(), dir.path()), StateStore::Error);
}

// Export writes a header with format and version 1. Each import gives presets and routes new IDs
// that differ from the originals and from another import of the same bytes, while the names and
// other route fields stay the same.
TEST(StateStore, PresetFileRoundTripGivesFreshIDs) {
  const PersistedState state = sampleState();
  const QByteArray file = StateStore::exportPresets(state.presets);
  const QJsonObject object = json(file);
  EXPECT_EQ(object["format"].toString(), "korvane-presets");
  EXPECT_EQ(object["version"].toInt(), 1);
  const auto first = StateStore::importPresets(file);
  const auto second = StateStore::importPresets(file);
  ASSERT_EQ(first.size(), state.presets.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].name, state.presets[i].name);
    EXPECT_NE(first[i].id, state.presets[i].id);
    EXPECT_NE(first[i].id, second[i].id);
    ASSERT_EQ(first[i].routes.size(), state.presets[i].routes.size());
    for (std::size_t r = 0; r < first[i].routes.size(); ++r) {
      Route expected = state.presets[i].routes[r];
      EXPECT_NE(first[i].routes[r].id, expected.id);
      EXPECT_NE(first[i].routes[r].id, second[i].routes[r].id);
      // Copying the new id into the expected route lets every other field of the route be
      // compared.
      expected.id = first[i].routes[r].id;
      EXPECT_EQ(first[i].routes[r], expected);
    }
  }
}

// format, version and presets must each be present, but any format text and any version are
// accepted, and an empty presets array imports as no presets.
TEST(StateStore, PresetFileHeaderIsRequiredButNotChecked) {
  QJsonObject object = json(StateStore::exportPresets(sampleState().presets));
  object["format"] = "anything";
  object["version"] = 7;
  EXPECT_EQ(StateStore::importPresets(text(object)).size(), 2u);
  for (const char* key : {"format", "version", "presets"}) {
    QJsonObject missing = object;
    missing.remove(key);
    EXPECT_THROW(StateStore::importPresets(text(missing)), StateStore::Error) << key;
  }
  object["presets"] = QJsonArray{};
  EXPECT_TRUE(StateStore::importPresets(text(object)).empty());
}

// The file is one byte over maxImportSize and consists only of spaces, which would also fail as
// JSON, so the test checks that the error text names the 16 MiB limit.
TEST(StateStore, OversizedPresetFileIsRefused) {
  QByteArray huge(StateStore::maxImportSize + 1, ' ');
  try {
    StateStore::importPresets(huge);
    FAIL() << "no error";
  } catch (const StateStore::Error& error) {
    EXPECT_TRUE(error.text().contains("16 MiB"));
  }
}

// defaultPads returns the same eight pads throughout the process, and the default state holds
// equal pads. Each defaultPersistedState call makes its Default preset with a fresh ID.
TEST(StateStore, DefaultPadsAreFixedForTheProcess) {
  const auto& pads = defaultPads();
  ASSERT_EQ(pads.size(), 8u);
  EXPECT_EQ(pads[0].name, "C major");
  EXPECT_EQ(pads[0].notes, (std::vector<int>{60, 64, 67}));
  EXPECT_EQ(pads[7].name, "Middle C");
  EXPECT_EQ(defaultPersistedState().pads, pads);
  const auto a = defaultPersistedState();
  const auto b = defaultPersistedState();
  EXPECT_NE(a.presets[0].id, b.presets[0].id);
  EXPECT_EQ(a.presets[0].name, "Default");
}

// The text from uuidText parses back in either case. parseUuid gives an empty result for braces,
// for missing hyphens or for a character that is not hex.
TEST(StateStore, UuidTextIsStrict) {
  const QUuid uuid = QUuid::createUuid();
  const QString upper = StateStore::uuidText(uuid);
  EXPECT_EQ(StateStore::parseUuid(upper), uuid);
  EXPECT_EQ(StateStore::parseUuid(upper.toLower()), uuid);
  EXPECT_FALSE(StateStore::parseUuid("{" + upper + "}"));
  EXPECT_FALSE(StateStore::parseUuid(QString(upper).remove('-')));
  EXPECT_FALSE(StateStore::parseUuid(QString(upper).replace(0, 1, "G")));
}

}  // namespace
}  // namespace korvane
