// Part 2.106: routing presets.
#include <QJsonArray>
#include <QJsonObject>

#include "ModelFixture.h"

namespace korvane::testing {
namespace {

// The fixture seeds the state file with named presets before starting the model, and reads names
// and IDs back from the live preset list.
struct Presets : ModelFixture {
  // Starts with presets of the given names (the first current) and no working routes.
  AppModel& startWith(const std::vector<std::string>& names) {
    // names must not be empty, because the first preset is made current through presets[0].
    PersistedState state = defaultPersistedState();
    state.presets.clear();
    for (const auto& name : names) state.presets.push_back(RoutePreset{QUuid::createUuid(), name, {}});
    state.currentPresetID = state.presets[0].id;
    writeState(state);
    return start();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const auto& preset : model->presets()) list.push_back(preset.name);
    return list;
  }
  // With duplicate names, the first match wins. A missing name records a test failure and returns
  // a null QUuid.
  QUuid idOf(const std::string& name) const {
    for (const auto& preset : model->presets())
      if (preset.name == name) return preset.id;
    ADD_FAILURE() << name;
    return {};
  }
};

TEST_F(Presets, UniqueNames) {
  AppModel& m = startWith({"Live", "Live 2"});
  struct Case {
    std::string name;
    std::string expected;
  };
  // Names are trimmed, and a blank name becomes "Untitled". A clash gets the first free " N"
  // suffix starting at 2, compared case-sensitively, and that suffix is added to the whole name,
  // so "Live 2" becomes "Live 2 2". A newline is not trimmed here, unlike in port names.
  const Case cases[] = {{"Live", "Live 3"},   {"  Live\t", "Live 3"}, {"", "Untitled"},
                        {" \t ", "Untitled"}, {"Studio", "Studio"},   {"live", "live"},
                        {"Live 2", "Live 2 2"}, {"Line\n", "Line\n"}};
  for (const auto& c : cases) EXPECT_EQ(m.uniquePresetName(c.name), c.expected) << c.name;
  // Saving with a blank name creates "Untitled", so the next blank request becomes "Untitled 2".
  m.saveAsNewPreset("");
  EXPECT_EQ(m.uniquePresetName(" "), "Untitled 2");
}

TEST_F(Presets, SaveAsNewKeepsTheOldPreset) {
  AppModel& m = startWith({"Live"});
  const QUuid live = m.currentPresetID();
  m.addRoute(inPort("Keyboard"), outPort("Synth"));
  EXPECT_TRUE(m.hasUnsavedChanges());
  // The new preset is appended with a trimmed name and becomes current. The working routes are
  // copied into it, and the old preset keeps its empty route list.
  m.saveAsNewPreset(" Stage ");
  EXPECT_EQ(names(), (std::vector<std::string>{"Live", "Stage"}));
  EXPECT_EQ(m.currentPresetID(), idOf("Stage"));
  EXPECT_FALSE(m.hasUnsavedChanges());
  EXPECT_TRUE(m.presets()[0].routes.empty());
  EXPECT_EQ(m.presets()[1].routes, m.routes());
  m.switchPreset(live);
  EXPECT_TRUE(m.routes().empty());
}

TEST_F(Presets, SaveRevertAndUnsavedChanges) {
  AppModel& m = startWith({"Live"});
  m.addRoute(inPort("Keyboard"), outPort("Synth"));
  EXPECT_TRUE(m.hasUnsavedChanges());
  m.saveCurrentPreset();
  EXPECT_FALSE(m.hasUnsavedChanges());
  auto reordered = m.routes();
  m.addRoute(inPort("Keyboard"), outPort("Bus A"));
  reordered = m.routes();
  std::reverse(reordered.begin(), reordered.end());
  // Both routes are saved in their original order. Setting them reversed counts as a change,
  // because the comparison is order-sensitive.
  m.saveCurrentPreset();
  m.setRoutes(reordered);
  EXPECT_TRUE(m.hasUnsavedChanges());  // order counts
  m.revertToPreset();
  EXPECT_FALSE(m.hasUnsavedChanges());
  // Reverting restores the saved order and selects the first route again.
  EXPECT_EQ(m.selectedRouteID(), m.routes()[0].id);
}

TEST_F(Presets, PendingSwitchWithUnsavedChanges) {
  AppModel& m = startWith({"Live", "Stage"});
  m.addRoute(inPort("Keyboard"), outPort("Synth"));
  ASSERT_TRUE(m.hasUnsavedChanges());
  // Recording a pending switch changes nothing else. The current preset stays Live until
  // switchPreset runs.
  m.setPendingPresetSwitch(idOf("Stage"));  // a screen asks first
  EXPECT_EQ(m.currentPresetID(), idOf("Live"));
  // Switching clears the pending request, drops the unsaved route, and loads Stage's empty list,
  // so no route is selected.
  m.switchPreset(*m.pendingPresetSwitch());
  EXPECT_FALSE(m.pendingPresetSwitch());
  EXPECT_EQ(m.currentPresetID(), idOf("Stage"));
  EXPECT_TRUE(m.routes().empty());
  EXPECT_FALSE(m.selectedRouteID());
  m.switchPreset(QUuid::createUuid());  // unknown: nothing
  EXPECT_EQ(m.currentPresetID(), idOf("Stage"));
}

TEST_F(Presets, SwitchingPanicsThePreviousOutputsAfterInstallingTheNewRoutes) {
  AppModel& m = startWith({"XY", "Z"});
  m.addRoute(inPort("Keyboard"), outPort("Synth"));
  m.addRoute(inPort("Keyboard"), outPort("Bus A"));
  m.saveCurrentPreset();
  m.switchPreset(idOf("Z"));
  m.addRoute(inPort("Keyboard"), outPort("Bus B"));
  m.saveCurrentPreset();
  m.switchPreset(idOf("XY"));
  m.toggleBypass();  // bypass on: the old outputs are still panicked on a switch
  sim.clearSent();
  m.switchPreset(idOf("Z"));
  // Each output of the previous preset's routes gets one panic of 32 words, even under bypass. Bus
  // B, an output only of the new preset, gets none.
  EXPECT_EQ(sim.sentTo(synth).size(), 32u);
  EXPECT_EQ(sim.sentTo(busA.destination).size(), 32u);
  EXPECT_TRUE(sim.sentTo(busB.destination).empty());
  m.toggleBypass();
  sim.clearSent();
  // The new routes are in the engine at once (no tick in between).
  sim.deliver(keyboard, Words(0, {noteOnWord(60, 100)}));
  EXPECT_EQ(sim.sentTo(busB.destination), (std::vector<std::uint32_t>{noteOnWord(60, 100)}));
  EXPECT_TRUE(sim.sentTo(synth).empty());
}

TEST_F(Presets, RenameTrimsButAllowsDuplicates) {
  AppModel& m = startWith({"A", "B"});
  // A name that is blank after trimming is refused. Trimmed duplicates are accepted.
  m.renamePreset(idOf("A"), "  \t");
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
  m.renamePreset(idOf("A"), " Same ");
  m.renamePreset(idOf("B"), "Same");
  EXPECT_EQ(names(), (std::vector<std::string>{"Same", "Same"}));
}

TEST_F(Presets, DuplicateInsertsACopyAfterIt) {
  AppModel& m = startWith({"Live", "Other", "Live copy"});
  m.switchPreset(idOf("Live"));
  m.addRoute(inPort("Keyboard"), outPort("Synth"));
  m.saveCurrentPreset();
  // The copy goes directly after its source. Its name comes from uniquePresetName("Live copy"),
  // which gives "Live copy 2" because "Live copy" already exists.
  m.duplicatePreset(idOf("Live"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Live", "Live copy 2", "Other", "Live copy"}));
  EXPECT_EQ(m.presets()[1].routes, m.presets()[0].routes);  // route IDs unchanged
  EXPECT_NE(m.presets()[1].id, m.presets()[0].id);
  EXPECT_EQ(m.currentPresetID(), idOf("Live"));
}

TEST_F(Presets, Deleting) {
  AppModel& m = startWith({"P0", "P1", "P2", "P3"});
  m.switchPreset(idOf("P3"));
  m.addRoute(inPort("Keyboard"), outPort("Synth"));
  // P3 is saved with one route, so the routes loaded after deleting P2 show that deletion switches
  // the working routes to the new current preset.
  m.saveCurrentPreset();
  m.switchPreset(idOf("P2"));
  m.deletePreset(idOf("P2"));  // current at index 2 of 4: the one that followed becomes current
  EXPECT_EQ(names(), (std::vector<std::string>{"P0", "P1", "P3"}));
  EXPECT_EQ(m.currentPresetID(), idOf("P3"));
  EXPECT_EQ(m.routes().size(), 1u);
  m.deletePreset(idOf("P3"));  // the current last one: the new last one
  EXPECT_EQ(m.currentPresetID(), idOf("P1"));
  m.deletePreset(idOf("P0"));  // not current
  EXPECT_EQ(m.currentPresetID(), idOf("P1"));
  m.deletePreset(idOf("P1"));  // the only one: nothing
  EXPECT_EQ(names(), (std::vector<std::string>{"P1"}));
}

TEST_F(Presets, Moving) {
  struct Case {
    std::set<int> from;
    int to;
    std::vector<std::string> expected;
  };
  // from holds indices in the original list, and to is an insertion index into that same list.
  // Moved presets keep their relative order: for {0, 2} to 2, A and C are placed before the
  // original C, giving B, A, C, D.
  const Case cases[] = {{{3}, 0, {"D", "A", "B", "C"}},
                        {{0}, 4, {"B", "C", "D", "A"}},
                        {{0, 2}, 2, {"B", "A", "C", "D"}},
                        {{1}, 1, {"A", "B", "C", "D"}},
                        {{1, 3}, 0, {"B", "D", "A", "C"}}};
  for (const auto& c : cases) {
    AppModel& m = startWith({"A", "B", "C", "D"});
    m.movePresets(c.from, c.to);
    EXPECT_EQ(names(), c.expected);
    model.reset();
    QFile::remove(stateFile());
  }
}

TEST_F(Presets, ImportGivesUniqueNamesAndFreshIDs) {
  AppModel& m = startWith({"Live"});
  QJsonObject file{{"format", "korvane-presets"}, {"version", 1}};
  const auto preset = [](const char* name) {
    return QJsonObject{{"id", StateStore::uuidText(QUuid::createUuid())}, {"name", name}, {"routes", QJsonArray{}}};
  };
  // Names are made unique both against the existing presets and against each other. "Live" becomes
  // "Live 2", " Live " is trimmed and becomes "Live 3", and "" becomes "Untitled". The current
  // preset does not change.
  file["presets"] = QJsonArray{preset("Live"), preset(" Live "), preset("")};
  const QByteArray bytes = QJsonDocument(file).toJson();
  EXPECT_EQ(m.importPresets(bytes), 3);
  EXPECT_EQ(names(), (std::vector<std::string>{"Live", "Live 2", "Live 3", "Untitled"}));
  EXPECT_EQ(m.currentPresetID(), idOf("Live"));
  // Export then import: a copy of everything under new names and IDs.
  const QByteArray exported = m.exportPresets();
  // Each exported preset gets the next free name, and the IDs carried in the file are replaced, so
  // all eight IDs differ.
  EXPECT_EQ(m.importPresets(exported), 4);
  EXPECT_EQ(names(), (std::vector<std::string>{"Live", "Live 2", "Live 3", "Untitled", "Live 4", "Live 2 2",
                                               "Live 3 2", "Untitled 2"}));
  std::set<QUuid> ids;
  for (const auto& p : m.presets()) ids.insert(p.id);
  EXPECT_EQ(ids.size(), 8u);
}

TEST_F(Presets, AFailedImportChangesNothing) {
  AppModel& m = startWith({"Live"});
  const auto before = m.presets();
  QString error;
  // The cases are text that is not JSON, a file without a version, an unreadable preset ID, and a
  // file one byte over maxImportSize. Each returns false or zero, fills in error, and leaves the
  // presets untouched.
  const QByteArray broken[] = {"not json", R"({"format":"x","presets":[]})",
                               R"({"format":"x","version":1,"presets":[{"id":"bad","name":"A","routes":[]}]})",
                               QByteArray(StateStore::maxImportSize + 1, ' ')};
  for (const auto& bytes : broken) {
    error.clear();
    EXPECT_FALSE(m.importPresets(bytes, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(m.presets(), before);
  }
  // The size failure ran last, so its message, which names the 16 MiB limit, is the one left in
  // error.
  EXPECT_TRUE(error.contains("16 MiB"));
  // With no error pointer the call still runs, and version 7 with an empty preset list returns
  // zero.
  EXPECT_EQ(m.importPresets(R"({"format":"x","version":7,"presets":[]})"), 0);
}

}  // namespace
}  // namespace korvane::testing
