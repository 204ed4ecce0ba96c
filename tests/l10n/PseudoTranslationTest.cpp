// Every screen under the pseudo-translation, in the states the other tests reach: each
// text a user can read must either be data or have gone through Qt's translation.

#include "app/KorvaneApp.h"
#include "app/MainWindow.h"
#include "engine/MessageDecoder.h"
#include "engine/TextForms.h"
#include "components/LogCellText.h"
#include "model/AppModel.h"
#include "model/AtomicWrite.h"
#include "model/Preferences.h"
#include "monitor/MonitorView.h"
#include "menubar/MenuBarWindow.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "platform/midi/alsa/AlsaFailureReason.h"
#include "routing/PresetManager.h"
#include "routing/PresetMenu.h"
#include "routing/RoutingView.h"
#include "routing/SavePresetDialog.h"
#include "send/PadEditor.h"
#include "send/SendView.h"
#include "tests/l10n/PseudoMarkers.h"
#include "tests/l10n/PseudoTranslator.h"
#include "tests/l10n/TextAudit.h"
#include "tests/monitor/TrafficDriver.h"
#include "tests/support/EventLoop.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

using monitor::testing::TrafficDriver;

// What the auditor tells apart: wording outside the markers, and data of any kind.
TEST(TextAudit, TellsUnmarkedWordingFromMarkedTextsAndData) {
  TextAudit audit;
  audit.addData({QStringLiteral("Keystation 49"), QStringLiteral("Synth"), QStringLiteral("Default copy")});
  audit.addEntryData({QStringLiteral("Control"), QStringLiteral("Note 60")});
  struct Case {
    const char* text;
    bool unmarked;
  };
  const Case cases[] = {
      {"\u27E6Pause\u27E7", false},
      {"Pause", true},
      {"\u27E6%1 messages\u27E7", false},
      {"\u27E61,234 messages\u27E7", false},
      {"1,234 messages", true},
      {"1,234", false},
      {"\u2014", false},
      {"Keystation 49", false},
      {"Synth", false},
      {"Synthesizer", true},                          // a data name is a whole word, not a part
      {"Keystation 49 \u00B7 ch 1", true},            // data, and wording beside it
      {"\u27E6Sending to %1\u27E7", false},
      {"\u27E6Sending to \u27E6Default copy\u27E7\u27E7", false},  // marks nest
      {"\u27E6Korvane\u27E7 \u2014 1,234 messages", true},       // a fragment joined untranslated
      {"C4 E4 G4", false},
      {"D\u266F3", false},
      {"90 3C 64", false},
      {"0x90", false},
      {"F8", false},
      {"CC", true},
      {"Ctrl+K", false},
      {"\u27E6MIDI Log\u27E7.csv", false},  // the extension names the format
      {"MIDI Log.csv", true},
      {"Shift+Ctrl+P", false},
      {"<b>Monitor</b>", true},
      {"<b>\u27E6Monitor\u27E7</b>", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(audit.isUnmarkedWording(QString::fromUtf8(c.text)), c.unmarked) << c.text;
  // An entry's text is data where entries are shown, and wording everywhere else.
  EXPECT_FALSE(audit.isUnmarkedWording(QStringLiteral("Control"), true));
  EXPECT_FALSE(audit.isUnmarkedWording(QStringLiteral("Note 60 \u00B7 Synth"), true));
  EXPECT_TRUE(audit.isUnmarkedWording(QStringLiteral("Control")));
  EXPECT_TRUE(audit.isUnmarkedWording(QStringLiteral("Note 60")));
}

// Every text the program asked for was in the catalogue, shown or not.
void expectCatalogueHeldEveryText() {
  const QStringList misses = PseudoTranslator::installed()->takeMisses();
  EXPECT_TRUE(misses.isEmpty()) << "asked for, but not in the catalogue:\n  "
                                << misses.join(QStringLiteral("\n  ")).toStdString();
}

// What the catch of a miss rests on: Korvane's contexts are told from Qt's own.
TEST(PseudoTranslator, NotesMissesUnderKorvanesContextsOnly) {
  PseudoTranslator& translator = *PseudoTranslator::installed();
  translator.takeMisses();
  EXPECT_EQ(QCoreApplication::translate("korvane::MainWindow", "Korvane"), QStringLiteral("\u27E6Korvane\u27E7"));
  QCoreApplication::translate("QFileDialog", "no such text");
  EXPECT_TRUE(translator.takeMisses().isEmpty());
  QCoreApplication::translate("AlsaFailureReason", "no such text");
  EXPECT_EQ(translator.takeMisses(), QStringList{QStringLiteral("AlsaFailureReason: \u00ABno such text\u00BB")});
}

// Why the sequencer couldn't be opened, for each kind of failure: shown at start-up in the
// "MIDI isn't available" alert, in the user's language.
TEST(PseudoTranslator, EveryStartUpReasonIsTranslated) {
  PseudoTranslator::installed()->takeMisses();
  TextAudit audit;
  for (const int error : {ENOENT, EACCES, EPERM, ENODEV, ENXIO, EBUSY, ENOMEM, EIO}) {
    const QString reason = QString::fromStdString(midi::alsa::sequencerOpenFailureReason(error));
    EXPECT_FALSE(audit.isUnmarkedWording(reason)) << error << ": " << reason.toStdString();
  }
  expectCatalogueHeldEveryText();
}

// The application over the simulated MIDI system, with a tray host, its settings and
// state in a temporary folder and a model that doesn't tick by itself.
struct Screens : ::testing::Test {
  QTemporaryDir dir;
  midi::SimulatedMIDIServices sim;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<KorvaneApp> app;
  TextAudit audit;

  Screens() {
    // Where entries are shown: the log, the inspector's message, badges, the tray window's
    // and mini monitor's latest message and inputs, the sent log.
    audit.setEntryViews({QStringLiteral("LogTableView"), QStringLiteral("TypeBadge"),
                         QStringLiteral("#selectedMessage"), QStringLiteral("#latestMessageCard"),
                         QStringLiteral("#mini-monitor"), QStringLiteral("InputList"),
                         QStringLiteral("#sentLogInspector")});
    preferences =
        std::make_unique<Preferences>(dir.filePath("prefs.ini"));
    PseudoTranslator::installed()->takeMisses();
  }
  ~Screens() override {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(window)) box->close();
    app.reset();
  }

  void launch() {
    KorvaneApp::Options options;
    options.stateFolder = dir.filePath("state");
    options.model = AppModel::Options{false, false, {}};
    options.connectToPortal = false;
    options.trayAvailable = [] { return true; };
    options.quit = [] {};
    app = std::make_unique<KorvaneApp>(sim, *preferences, options);
    app->launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
  }
  AppModel& model() { return app->model(); }
  MainWindow& window() { return app->mainWindow(); }
  template <class Page>
  Page& page(AppMode mode) {
    model().setMode(mode);
    QCoreApplication::processEvents();
    return *static_cast<Page*>(window().currentModeDetail());
  }

  void play(midi::ObjectRef source, const std::vector<std::vector<std::uint32_t>>& messages) {
    TrafficDriver traffic(model(), sim);
    traffic.deliver(source, messages);
    traffic.tick();
    QCoreApplication::processEvents();
  }

  // The names the fixture's model holds (and what the user typed), shown verbatim.
  QStringList names() {
    QStringList data;
    auto add = [&data](const std::string& text) { data << QString::fromStdString(text); };
    for (const auto* endpoints : {&model().inputs(), &model().outputs()})
      for (const EndpointInfo& endpoint : *endpoints) add(endpoint.name);
    for (const Route& route : model().routes()) {
      add(route.input.name);
      add(route.output.name);
    }
    for (const RoutePreset& preset : model().presets()) add(preset.name);
    for (const Pad& pad : model().pads()) add(pad.name);
    add(preferences->virtualSourceName());
    add(preferences->virtualDestinationName());
    add(model().monitorSearch());
    for (const LogEntry& entry : model().log()) {
      add(entry.sourceName.str());
      for (const RouteHit& hit : entry.routedTo) add(hit.output.str());
    }
    for (const SentEntry& entry : model().sentLog()) add(entry.destination);
    // The controllers' names, as the CC card shows the chosen one and lists them all.
    for (const auto& [number, name] : sortedControllerNames()) add(name);
    return data;
  }

  // The entries' own texts: kind, detail, value, title, meter, routed-to list.
  QStringList entryTexts() {
    QStringList texts;
    auto add = [&texts](std::string_view text) {
      texts << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    for (const LogEntry& entry : model().log()) {
      add(displayName(entry.kind));
      for (MiddleC middleC : {MiddleC::c4, MiddleC::c3}) {
        add(detailText(entry, middleC));
        add(valueText(entry, middleC));
      }
      add(titleText(entry));
      add(routedToText(entry));
      if (const auto gauge = meter(entry)) {
        add(gauge->first);
        texts << QString::fromStdString(gauge->first).toLower();
      }
    }
    for (const SentEntry& entry : model().sentLog()) {
      add(displayName(entry.kind));
      add(entry.detail);
    }
    return texts;
  }

  void collectData() {
    audit.addData(names());
    audit.addEntryData(entryTexts());
  }
  void auditScreens(const QString& state) {
    QCoreApplication::processEvents();  // the views' coalesced refreshes
    collectData();
    audit.setState(state);
    audit.auditVisibleWindows();
    if (QSystemTrayIcon* tray = app->trayIcon()) {
      audit.check(QStringLiteral("tray icon"), QStringLiteral("toolTip"), tray->toolTip());
      audit.auditMenu(QStringLiteral("tray icon"), tray->contextMenu());
    }
  }
  // The main window in each mode, then the tray window, the mini monitor and the settings.
  void auditEveryWindow(const QString& state) {
    for (AppMode mode : allAppModes) {
      model().setMode(mode);
      auditScreens(state + QStringLiteral(", ") + QString::fromUtf8(rawValue(mode).data()));
    }
    app->menuBarWindow().popUp(QPoint(40, 40));
    app->openMiniMonitor();
    app->openSettingsWindow();
    auditScreens(state + QStringLiteral(", tray window, mini monitor, settings"));
    app->menuBarWindow().dismiss();
    app->miniMonitorIfOpen()->close();
    app->settingsWindowIfOpen()->close();
  }

  void expectEveryTextTranslated() {
    EXPECT_GT(audit.textsChecked(), 50);  // the screens were there to be read
    EXPECT_TRUE(audit.findings().isEmpty()) << audit.report().toStdString();
    expectCatalogueHeldEveryText();
  }
};

TEST_F(Screens, WithoutPortsOrTraffic) {
  launch();
  auditEveryWindow(QStringLiteral("empty"));
  model().setMonitorPaused(true);
  auditScreens(QStringLiteral("empty, paused"));
  expectEveryTextTranslated();
}

TEST_F(Screens, WithPortsRoutesTrafficAndTheInspectors) {
  const midi::ObjectRef keys = sim.addDeviceSource("Keystation 49", "com.example.usbmidi", 1001);
  const midi::ObjectRef synth = sim.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  sim.addDeviceDestination("Sampler", "com.example.usbmidi", 2002);
  const auto bus = sim.addLoopbackBus("Bus A");
  launch();
  TrafficDriver traffic(model(), sim);
  // A route with every transform, one to the loopback bus, and one to a port now gone.
  Route transformed = traffic.route(keys, synth, [](Route& route) {
    route.channelIn = 1;
    route.channelOut = 2;
    route.transpose = -12;
    route.velocityScale = 80;
  });
  Route gone = traffic.route(keys, synth, [](Route& route) { route.output = {4242, "Old Synth"}; });
  model().setRoutes({transformed, traffic.route(keys, bus.destination), gone});
  model().setSelectedRouteID(transformed.id);
  play(keys, {{TrafficDriver::voice(0x90, 60, 100)},
              {TrafficDriver::voice(0x80, 60, 0)},
              {TrafficDriver::voice(0xB0, 74, 64)},
              {TrafficDriver::voice(0xE0, 0, 64)},
              {TrafficDriver::voice(0xC0, 5, 0)},
              {TrafficDriver::system(0xF8)}});
  model().setSelectedEntryID(model().log().front().id);
  model().setSendDestinationID(sim.uniqueIDOf(synth));
  model().playNotes({60, 64});
  model().sendCC();
  auditEveryWindow(QStringLiteral("ports, routes, traffic"));

  // The Monitor's other placeholders and the paused log.
  model().setMode(AppMode::monitor);
  model().setMonitorSearch("no such message");
  auditScreens(QStringLiteral("monitor, no search results"));
  model().setMonitorSearch("");
  model().setMonitorFilter(MessageGroup::sysex);
  auditScreens(QStringLiteral("monitor, no matches"));
  model().setMonitorFilter(std::nullopt);
  model().setMonitorPaused(true);
  auditScreens(QStringLiteral("monitor, paused"));

  // Routing bypassed, with unsaved changes; the tray window asks before switching.
  model().toggleBypass();
  model().saveAsNewPreset("Live");
  model().setRoutes({transformed});
  auditScreens(QStringLiteral("routing, bypassed, unsaved"));
  app->menuBarWindow().popUp(QPoint(40, 40));
  app->menuBarWindow().pickPreset(model().presets().front().id);
  auditScreens(QStringLiteral("tray window, switching"));
  app->menuBarWindow().cancelSwitch();
  app->menuBarWindow().dismiss();
  expectEveryTextTranslated();
}

TEST_F(Screens, DialogsAndAlerts) {
  const midi::ObjectRef keys = sim.addDeviceSource("Keystation 49", "com.example.usbmidi", 1001);
  const midi::ObjectRef synth = sim.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  launch();
  TrafficDriver traffic(model(), sim);
  model().setRoutes({traffic.route(keys, synth)});
  model().saveCurrentPreset();
  model().saveAsNewPreset("Live");
  play(keys, {{TrafficDriver::voice(0x90, 60, 100)}});

  // Routing: the preset menu, "Save as New Preset", the preset manager and its messages.
  auto& routing = page<routing::RoutingView>(AppMode::routing);
  routing.presetMenu()->rebuildMenu();
  collectData();
  audit.auditMenu(QStringLiteral("preset menu"), routing.presetMenu()->presetsMenu());
  routing.presetMenu()->saveAsNewAction();
  ASSERT_NE(routing.namingDialog(), nullptr);
  auditScreens(QStringLiteral("save preset"));
  routing.namingDialog()->cancelButton()->click();
  routing.showPresetManager();
  routing::PresetManager* manager = routing.presetManager();
  ASSERT_NE(manager, nullptr);
  auditScreens(QStringLiteral("preset manager"));
  QFile broken(dir.filePath("broken.json"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(R"({"format":"korvane-presets","presets":[]})");
  broken.close();
  manager->importFrom(broken.fileName());
  auditScreens(QStringLiteral("preset manager, import failed"));
  manager->importFrom(dir.filePath("missing.json"));
  auditScreens(QStringLiteral("preset manager, import unreadable"));
  ASSERT_TRUE(model().writePresets(dir.filePath("presets.json")));
  manager->importFrom(dir.filePath("presets.json"));
  auditScreens(QStringLiteral("preset manager, imported"));
  manager->exportTo(dir.filePath("no/such/folder/out.json"));
  auditScreens(QStringLiteral("preset manager, export failed"));
  manager->exportAction();
  ASSERT_NE(manager->fileDialog(), nullptr);
  auditScreens(QStringLiteral("preset export"));
  manager->fileDialog()->reject();
  manager->close();

  // Switching presets with unsaved changes asks first.
  model().setRoutes({});
  routing.presetMenu()->pickPreset(model().presets().front().id);
  QCoreApplication::processEvents();
  ASSERT_NE(window().presetDialog(), nullptr);
  auditScreens(QStringLiteral("unsaved changes"));
  window().presetDialog()->reject();

  // Monitor: the export dialog and a failed export.
  auto& monitor = page<monitor::MonitorView>(AppMode::monitor);
  monitor.exportAction();
  ASSERT_NE(monitor.exportDialog(), nullptr);
  auditScreens(QStringLiteral("log export"));
  monitor.exportDialog()->close();
  EXPECT_FALSE(monitor.writeExport(dir.filePath("no/such/folder/log.csv")));
  auditScreens(QStringLiteral("log export failed"));

  // Send: the pad editor.
  auto& send = page<send::SendView>(AppMode::send);
  send.editPads();
  ASSERT_NE(send.padEditor(), nullptr);
  auditScreens(QStringLiteral("pad editor"));
  send.padEditor()->close();
  expectEveryTextTranslated();
}

TEST_F(Screens, SaveProblemAlert) {
  ASSERT_TRUE(writeAtomically(dir.filePath("state"), "a file where the folder should be"));
  launch();
  ASSERT_TRUE(spinUntil([&] { return window().saveAlert() && window().saveAlert()->isVisible(); }));
  auditScreens(QStringLiteral("save problem"));
  expectEveryTextTranslated();
}

TEST_F(Screens, MIDIUnavailableAlert) {
  sim.setCreateStatus(midi::SimulatedMIDIServices::CreateStep::client, midi::status::serviceUnavailable);
  sim.setSetupFailureReason(midi::alsa::sequencerOpenFailureReason(ENOENT));
  launch();
  ASSERT_TRUE(spinUntil([&] { return window().engineAlert() && window().engineAlert()->isVisible(); }));
  auditScreens(QStringLiteral("MIDI unavailable"));
  expectEveryTextTranslated();
}

}  // namespace
}  // namespace korvane::testing
