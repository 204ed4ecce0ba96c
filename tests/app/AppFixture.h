#pragma once
// A running application shell over the simulated MIDI system: temporary settings and
// state folder, a keyboard input and a synth output, a model that doesn't tick by itself,
// no tray unless a test asks for one.

#include "app/KorvaneApp.h"
#include "app/MainWindow.h"
#include "model/AppModel.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace korvane::testing {

struct AppFixture : ::testing::Test {
  QTemporaryDir dir;
  midi::SimulatedMIDIServices sim;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<KorvaneApp> app;
  int quits = 0;          // the application's Quit, counted instead of ending the test
  bool trayHost = false;  // the desktop shows a tray icon
  midi::ObjectRef keyboard = 0;

  AppFixture() {
    preferences =
        std::make_unique<Preferences>(dir.filePath("prefs.ini"));
    keyboard = sim.addDeviceSource("Keyboard", "com.example.usbmidi", 1001);
    sim.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  }
  ~AppFixture() override {
    app.reset();  // the windows and the model go before the service
  }

  KorvaneApp& start() {
    KorvaneApp::Options options;
    options.stateFolder = dir.filePath("state");
    options.model = AppModel::Options{false, false, {}};
    options.connectToPortal = false;
    options.useTray = trayHost;
    options.trayAvailable = [this] { return trayHost; };
    options.quit = [this] { ++quits; };
    app = std::make_unique<KorvaneApp>(sim, *preferences, options);
    return *app;
  }
  AppModel& model() { return app->model(); }
  MainWindow& window() { return app->mainWindow(); }
  // One route, from the first input to the first output, selected.
  Route routeFirstInputToFirstOutput() {
    const EndpointInfo& input = model().inputs().front();
    const EndpointInfo& output = model().outputs().front();
    Route route;
    route.id = QUuid::createUuid();
    route.input = PortRef{input.uniqueID, input.name};
    route.output = PortRef{output.uniqueID, output.name};
    model().setRoutes({route});
    model().setSelectedRouteID(route.id);
    return route;
  }
};

// The application launched, its main window on screen.
struct LaunchedAppFixture : AppFixture {
  void SetUp() override {
    start();
    app->launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  }
  // The main window in `mode`, and the page it shows.
  template <class Page>
  Page& showPage(AppMode mode) {
    model().setMode(mode);
    QCoreApplication::processEvents();
    return *static_cast<Page*>(window().currentModeDetail());
  }
};

}  // namespace korvane::testing
