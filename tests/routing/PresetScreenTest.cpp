// The preset menu, the "Save as New Preset" alert and the preset manager, with
// import and export through real files, and the Routing screen in the main window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidgetAction>

#include "RoutingStudio.h"
#include "app/KorvaneApp.h"
#include "app/MainWindow.h"
#include "routing/PresetManager.h"
#include "routing/PresetMenu.h"
#include "routing/RoutingView.h"
#include "routing/RoutingViewRules.h"
#include "routing/SavePresetDialog.h"

using namespace korvane;
using namespace korvane::routing;
using korvane::routing::testing::RoutingStudio;

namespace {

// Rebuilds the menu so the rows match the model now, then takes each QWidgetAction's widget as a
// preset row. Other actions, such as saveChanges and revert, are skipped, which is why two rows
// are counted below.
std::vector<PresetMenuItem*> menuItems(PresetMenu& menu) {
  menu.rebuildMenu();
  std::vector<PresetMenuItem*> items;
  for (QAction* action : menu.presetsMenu()->actions())
    if (auto* widgetAction = qobject_cast<QWidgetAction*>(action))
      items.push_back(static_cast<PresetMenuItem*>(widgetAction->defaultWidget()));
  return items;
}

// Finds an action of the rebuilt menu by its object name, or returns nullptr.
QAction* menuAction(PresetMenu& menu, const char* name) {
  menu.rebuildMenu();
  for (QAction* action : menu.presetsMenu()->actions())
    if (action->objectName() == QLatin1String(name)) return action;
  return nullptr;
}

// With unsaved changes, picking a preset only records a pending switch to be answered elsewhere.
// With no changes, or after a revert, it switches at once.
TEST(PresetMenu, ListsPresetsAndSwitchesOrAsksFirst) {
  RoutingStudio studio;
  AppModel& model = *studio.model;
  studio.connect("Keys", "Synth");
  model.saveAsNewPreset("Live");  // Live holds the route and is current
  const QUuid live = model.currentPresetID();
  // The first preset is Default, as the first row shows.
  const QUuid defaults = model.presets().front().id;
  PresetMenu menu(model);
  EXPECT_EQ(menu.text(), "Live");
  auto items = menuItems(menu);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->name(), "Default");
  // Counts follow each preset's saved routes: none for Default, one for Live.
  EXPECT_EQ(items[0]->countText(), "0 routes");
  EXPECT_FALSE(items[0]->isCurrent());
  EXPECT_EQ(items[1]->countText(), "1 route");
  EXPECT_TRUE(items[1]->isCurrent());
  // Nothing is edited yet, so neither save nor revert is offered.
  EXPECT_FALSE(menuAction(menu, "saveChanges")->isEnabled());
  EXPECT_FALSE(menuAction(menu, "revert")->isEnabled());

  // Unsaved changes: choosing another preset asks first and keeps the routes.
  studio.connect("Drum Pad", "Sampler");
  // The second route marks Live edited, and the menu text gains the suffix.
  EXPECT_EQ(menu.text(), "Live \u2014 Edited");
  EXPECT_TRUE(menuAction(menu, "saveChanges")->isEnabled());
  EXPECT_EQ(menuAction(menu, "saveChanges")->text(), "Save Changes to \u201CLive\u201D");
  // Emitting chosen is what a click on the Default row does.
  emit menuItems(menu)[0]->chosen();
  // The switch waits for an answer: the pending switch is set, but the routes and current preset
  // stay.
  EXPECT_EQ(model.pendingPresetSwitch(), defaults);
  EXPECT_EQ(model.routes().size(), 2u);
  EXPECT_EQ(model.currentPresetID(), live);
  EXPECT_TRUE(menuItems(menu)[1]->isCurrent());  // the check mark stays where the model is
  // Clears the pending switch so the next pick is checked on its own.
  model.setPendingPresetSwitch(std::nullopt);
  menu.pickPreset(live);  // the current preset: nothing
  EXPECT_EQ(model.pendingPresetSwitch(), std::nullopt);
  EXPECT_EQ(model.routes().size(), 2u);

  // Revert brings back Live's saved route and drops the unsaved one.
  menuAction(menu, "revert")->trigger();
  EXPECT_EQ(model.routes().size(), 1u);
  menu.pickPreset(defaults);  // no changes: at once
  EXPECT_EQ(model.currentPresetID(), defaults);
  // Default holds no routes, so the working routes empty.
  EXPECT_TRUE(model.routes().empty());
  EXPECT_EQ(menu.text(), "Default");
}

TEST(PresetMenu, SaveAsNewPrefillsAUniqueNameAndCountsRoutes) {
  RoutingStudio studio;
  AppModel& model = *studio.model;
  RoutingView view(model, *studio.facts);
  studio.connect("Keys", "Synth");
  // With Default copy taken, the prefill below moves on to Default copy 2. The switch back leaves
  // Default with one unsaved route.
  model.saveAsNewPreset("Default copy");
  model.switchPreset(model.presets().front().id);
  studio.connect("Keys", "Synth");
  view.presetMenu()->saveAsNewAction();
  SavePresetDialog* dialog = view.namingDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameField()->text(), "Default copy 2");
  EXPECT_EQ(dialog->messageLabel()->text(), "Saves 1 route with its filters and transforms.");
  // Surrounding spaces are trimmed, so the preset is saved as Stage.
  dialog->nameField()->setText("  Stage  ");
  dialog->saveButton()->click();
  EXPECT_EQ(model.currentPreset()->name, "Stage");
  // Saving as new makes Stage current and matching the routes, so nothing is left unsaved.
  EXPECT_FALSE(model.hasUnsavedChanges());
  EXPECT_EQ(view.subtitle(), "Preset \u201CStage\u201D");
  // Runs pending events so the closed dialog is gone before the check.
  QCoreApplication::processEvents();
  EXPECT_EQ(view.namingDialog(), nullptr);  // closed and gone

  // Without a current preset the name is "Untitled".
  model.setCurrentPresetID(QUuid::createUuid());
  EXPECT_EQ(view.subtitle(), "Preset \u201CUntitled\u201D \u2014 Edited");
  // The tooltip is the rule function's text for Untitled with changes.
  EXPECT_EQ(view.saveButton()->toolTip(), saveHelpText("Untitled", true));
  view.presetMenu()->saveAsNewAction();
  EXPECT_EQ(view.namingDialog()->nameField()->text(), "Untitled copy");
  view.namingDialog()->cancelButton()->click();
  // Cancel saved nothing, leaving Default, Default copy and Stage.
  EXPECT_EQ(model.presets().size(), 3u);
}

// Three presets: Default with one saved route, then Live and Studio saved as new, leaving Studio
// current. names() lists them in model order.
struct Manager : RoutingStudio {
  PresetManager manager{*model};
  Manager() {
    connect("Keys", "Synth");
    // Stores the route in Default before the copies are made.
    model->saveCurrentPreset();
    model->saveAsNewPreset("Live");
    model->saveAsNewPreset("Studio");
  }
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& preset : model->presets()) result.push_back(preset.name);
    return result;
  }
};

// Rows edit the model as typed, while duplicate, move and delete act on the selected preset.
TEST(PresetManager, RenamesInPlaceDuplicatesDeletesAndReorders) {
  Manager m;
  ASSERT_EQ(m.manager.rows().size(), 3u);
  EXPECT_EQ(m.manager.rows()[0]->countLabel()->text(), "1 route");
  // No row is selected yet, so neither button acts.
  EXPECT_FALSE(m.manager.duplicateButton()->isEnabled());
  EXPECT_FALSE(m.manager.deleteButton()->isEnabled());

  // Typing renames on every change; the field keeps what was typed.
  QLineEdit* field = m.manager.rows()[1]->nameField();
  field->selectAll();
  // The stored name drops the trailing space while the field keeps it.
  QTest::keyClicks(field, "Gig ");
  EXPECT_EQ(m.model->presets()[1].name, "Gig");
  EXPECT_EQ(field->text(), "Gig ");
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(m.model->presets()[1].name, "Gig");  // a blank name is ignored
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(m.manager.rows()[1]->nameField(), field);  // the field was not rebuilt under the typing

  m.manager.setSelection(m.model->presets()[0].id);
  EXPECT_TRUE(m.manager.duplicateButton()->isEnabled());
  // The copy goes right after its original as Default copy. Live was renamed Gig above.
  m.manager.duplicateAction();
  EXPECT_EQ(m.names(), (std::vector<std::string>{"Default", "Default copy", "Gig", "Studio"}));
  EXPECT_EQ(m.manager.selection(), m.model->presets()[0].id);  // stays on the duplicated preset

  m.manager.moveAction(3, 0);  // drag the last to the top
  EXPECT_EQ(m.names(), (std::vector<std::string>{"Studio", "Default", "Default copy", "Gig"}));
  // Studio, saved as new last, is current, so its row shows a check mark.
  ASSERT_TRUE(m.manager.rows()[0]->checkMark()->pixmap().isNull() == false);  // Studio is current

  m.manager.deleteAction();  // deletes the selected Default
  EXPECT_EQ(m.names(), (std::vector<std::string>{"Studio", "Default copy", "Gig"}));
  // With the selected preset gone, the selection is cleared.
  EXPECT_EQ(m.manager.selection(), std::nullopt);
}

// With a single preset, Duplicate works on the selection but Delete stays off.
TEST(PresetManager, DeleteNeedsTwoPresets) {
  RoutingStudio studio;
  PresetManager manager(*studio.model);
  manager.setSelection(studio.model->presets().front().id);
  EXPECT_TRUE(manager.duplicateButton()->isEnabled());
  EXPECT_FALSE(manager.deleteButton()->isEnabled());
}

// Exports three presets to a real file and imports them into a second studio's model.
TEST(PresetManager, ExportAndImportRoundTripThroughFiles) {
  Manager m;
  QTemporaryDir out;
  const QString path = out.filePath("Korvane Presets.json");
  m.manager.exportTo(path);
  // An empty message means the export succeeded.
  EXPECT_TRUE(m.manager.message().isEmpty());
  ASSERT_TRUE(QFile::exists(path));

  RoutingStudio other;
  PresetManager importer(*other.model);
  importer.importFrom(path);
  EXPECT_EQ(importer.message(), "Imported 3 presets.");
  // The target's own Default plus the three imported.
  ASSERT_EQ(other.model->presets().size(), 4u);
  EXPECT_EQ(other.model->presets()[1].name, "Default 2");  // unique names, appended
  EXPECT_EQ(other.model->presets()[2].name, "Live");
  EXPECT_EQ(other.model->presets()[1].routes.size(), 1u);
  EXPECT_NE(other.model->presets()[1].routes[0].id, m.model->presets()[0].routes[0].id);  // fresh IDs
  EXPECT_TRUE(other.model->routes().empty());  // the working routes don't change
  // The result shows on the manager's message line.
  EXPECT_TRUE(importer.messageLabel()->isVisibleTo(&importer));
}

TEST(PresetManager, ImportAndExportFailuresReachTheMessageLine) {
  Manager m;
  QTemporaryDir dir;
  const QString bad = dir.filePath("bad.json");
  QFile file(bad);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // This file has the format but no version, and its import fails. empty.json below has another
  // format and a version, and imports.
  file.write(R"({"format":"korvane-presets","presets":[]})");
  file.close();
  m.manager.importFrom(bad);
  EXPECT_TRUE(m.manager.message().startsWith("Couldn't import: ")) << m.manager.message().toStdString();
  // A failed import adds nothing.
  EXPECT_EQ(m.model->presets().size(), 3u);
  m.manager.importFrom(dir.filePath("missing.json"));
  EXPECT_TRUE(m.manager.message().startsWith("Couldn't import: "));

  QFile empty(dir.filePath("empty.json"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.write(R"({"format":"x","version":1,"presets":[]})");
  empty.close();
  m.manager.importFrom(dir.filePath("empty.json"));
  // An empty preset list is a success with a count of 0.
  EXPECT_EQ(m.manager.message(), "Imported 0 presets.");

  // The folder doesn't exist, so writing fails and the message line says so.
  m.manager.exportTo(dir.filePath("no/such/folder/out.json"));
  EXPECT_TRUE(m.manager.message().startsWith("Couldn't export: ")) << m.manager.message().toStdString();
}

TEST(PresetManager, ExportOffersASaveDialogForJSON) {
  Manager m;
  // exportAction opens a file dialog rather than writing, so the dialog's setup can be checked.
  m.manager.exportAction();
  QFileDialog* dialog = m.manager.fileDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->defaultSuffix(), "json");
  EXPECT_TRUE(dialog->nameFilters().join(";").contains("*.json"));
  // Rejecting closes the dialog without exporting.
  dialog->reject();
}

// The Routing screen in the whole application, over a studio's services (the
// application brings its own model), its state in a folder of its own, no tray.
struct RoutingInMainWindow : ::testing::Test {
  // Declared before app_, so C++ destroys the application first and the studio and folder outlive
  // it.
  RoutingStudio studio;
  QTemporaryDir dir;
  std::unique_ptr<KorvaneApp> app_;

  RoutingInMainWindow() {
    // Drops the studio's model and facts so the application's own model is the only one.
    studio.model.reset();
    studio.facts.reset();
    KorvaneApp::Options options;
    options.stateFolder = dir.filePath("state");
    // Portal connection and tray are both off for the test.
    options.connectToPortal = false;
    options.useTray = false;
    options.model = AppModel::Options{false, false, {}};
    // The application is built on the studio's services and preferences.
    app_ = std::make_unique<KorvaneApp>(studio.services, studio.preferences, options);
  }
};

TEST_F(RoutingInMainWindow, PanesTitleAndPresetSwitchWithUnsavedChanges) {
  KorvaneApp& app = *app_;
  AppModel& model = app.model();
  app.launch();
  // Shows the Routing screen as the window's current detail.
  model.setMode(AppMode::routing);
  MainWindow& window = app.mainWindow();
  auto* view = qobject_cast<RoutingView*>(window.currentModeDetail());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(window.windowTitle(), "Korvane \u2014 Preset \u201CDefault\u201D");
  model.saveAsNewPreset("Live");
  const QUuid live = model.currentPresetID();
  // A facts cache over the application's model supplies a real input and output to route.
  RoutingFactsCache facts(model);
  // Routing the first input to the first output leaves Live edited.
  model.toggleRoute(facts.facts().inputs.front(), facts.facts().outputs.front());
  EXPECT_EQ(window.windowTitle(), "Korvane \u2014 Preset \u201CLive\u201D \u2014 Edited");
  // With unsaved changes the pick asks first, and the main window shows the prompt.
  view->presetMenu()->pickPreset(model.presets().front().id);
  // Lets the window react and open its dialog.
  QCoreApplication::processEvents();
  ASSERT_NE(window.presetDialog(), nullptr);
  // Until the prompt is answered, Live stays current.
  EXPECT_EQ(model.currentPresetID(), live);
  // Discarding the change switches to Default.
  window.presetDialog()->findChild<QPushButton*>("discardAndSwitch")->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(model.currentPresetID(), model.presets().front().id);
  // Default holds no routes.
  EXPECT_TRUE(model.routes().empty());
  EXPECT_EQ(window.windowTitle(), "Korvane \u2014 Preset \u201CDefault\u201D");
}

// One click on Delete must not remove a preset nobody chose: the dialog opens with no
// row selected and no name field taking the keys.
TEST_F(RoutingInMainWindow, ManagePresetsOpensWithNothingSelectedOrFocused) {
  KorvaneApp& app = *app_;
  // A second preset, so Delete could act if anything were selected.
  app.model().saveAsNewPreset("Live");
  app.launch();
  app.model().setMode(AppMode::routing);
  MainWindow& window = app.mainWindow();
  // Waits for real window activation, since focus is part of what is checked.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* view = qobject_cast<RoutingView*>(window.currentModeDetail());
  ASSERT_NE(view, nullptr);
  view->showPresetManager();
  PresetManager* manager = view->presetManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(manager));
  // A short wait lets any late focus or selection change land before the checks.
  QTest::qWait(50);
  EXPECT_EQ(manager->selection(), std::nullopt);
  EXPECT_TRUE(manager->list()->selectedItems().isEmpty());
  EXPECT_FALSE(manager->duplicateButton()->isEnabled());
  EXPECT_FALSE(manager->deleteButton()->isEnabled());
  // Disabled, Delete looks it: not in its red.
  const QPalette& deletePalette = manager->deleteButton()->palette();
  // The disabled text colour must differ from the active one.
  EXPECT_NE(deletePalette.color(QPalette::Disabled, QPalette::ButtonText),
            deletePalette.color(QPalette::Active, QPalette::ButtonText));
  // No name field holds the keyboard focus.
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
  // A click into a name still chooses its preset.
  QLineEdit* field = manager->rows()[1]->nameField();
  // A click into the field selects its row's preset, and with two presets Delete becomes
  // available.
  QTest::mouseClick(field, Qt::LeftButton);
  EXPECT_EQ(manager->selection(), app.model().presets()[1].id);
  EXPECT_TRUE(manager->deleteButton()->isEnabled());
  manager->close();
}

}  // namespace
