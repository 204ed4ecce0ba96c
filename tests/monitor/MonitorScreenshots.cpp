// Grabs the main window in Monitor mode with real traffic from the simulated
// service, light and dark, into PNGs (a by-hand check, not a test):
//   monitor_screenshots <folder> [font=<points>]
// With a window manager running, the "screen-" shots show the whole screen, title bar
// included. font= sets the application font as a desktop would.
// Run under Xvfb. The host clock is pinned and moved by hand, so the bus echo
// states (awaiting, seen, not seen) come out the same on every run.

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "TrafficDriver.h"
#include "app/KorvaneApp.h"
#include "app/MainWindow.h"
#include "app/WindowFunctions.h"
#include "components/Style.h"
#include "model/Preferences.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScreenshotTranslation.h"
#include "tests/support/ShellTestSetup.h"

using namespace korvane;
using D = monitor::testing::TrafficDriver;
using Case = RouteHit::Delivery::Case;

namespace {

struct Studio {
  midi::SimulatedMIDIServices services;
  midi::ObjectRef keys = services.addDeviceSource("Keystation 49", "com.example.usbmidi", 1001);
  midi::ObjectRef drums = services.addDeviceSource("Drum Pad", "com.example.usbmidi", 1002);
  midi::ObjectRef synth = services.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  midi::ObjectRef failing = services.addDeviceDestination("Broken Interface", "com.example.usbmidi", 2002);
  midi::SimulatedMIDIServices::LoopbackBus bus = services.addLoopbackBus("Midi Through Port-0");

  Studio() {
    services.setSendStatus(failing, midi::status::sendFailed);
    services.pinHostTime(10'000'000'000);
  }
};

void settle(int milliseconds = 300) { korvane::testing::processEventsFor(milliseconds); }

// One round of mixed traffic: channel n's notes take route n (1 Synth, 2 failing,
// 3 the bus, 4 an offline output), plus controllers, bend, program, pressure, clock and SysEx.
std::vector<std::vector<std::uint32_t>> round(int number) {
  std::vector<std::vector<std::uint32_t>> messages;
  for (int i = 0; i < 24; ++i) {
    const int n = number * 24 + i;
    switch (n % 12) {
      case 0: case 3: case 6: case 9: messages.push_back({D::voice(0x90 + n % 4, 60 + n % 12, 80 + n % 40)}); break;
      case 1: messages.push_back({D::voice(0x80 + n % 4, 60 + n % 12, 0)}); break;
      case 2: messages.push_back({D::voice(0xB0, n % 2 ? 7 : 74, n % 128)}); break;
      case 4: messages.push_back({D::voice(0xE9, 0, 64 + n % 40)}); break;
      case 5: messages.push_back({D::voice(0xC0, n % 20, 0)}); break;
      case 7: messages.push_back({D::voice(0xD0, 40 + n % 40, 0)}); break;
      case 8: messages.push_back({0x30047E7Fu, 0x06010000u}); break;  // universal identity request
      default: messages.push_back({D::system(0xF8)}); break;
    }
  }
  return messages;
}

std::optional<std::int64_t> lastRouted(const AppModel& model, Case delivery) {
  const auto& log = model.log();
  for (std::size_t i = log.size(); i-- > 0;) {
    if (!log[i].routedTo.empty() && log[i].routedTo.front().delivery.kind == delivery) return log[i].id;
  }
  return std::nullopt;
}

std::optional<std::int64_t> lastOf(const AppModel& model, MessageKind kind) {
  const auto& log = model.log();
  for (std::size_t i = log.size(); i-- > 0;) {
    if (log[i].kind == kind) return log[i].id;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const korvane::testing::ScreenshotTranslation translation;
  korvane::testing::setUpShellLikeMain();
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("monitor-shots");
  for (int i = 2; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument.startsWith(QStringLiteral("font="))) {
      QFont font = QApplication::font();
      font.setPointSizeF(argument.mid(5).toDouble());
      QApplication::setFont(font);
    }
  }
  QDir().mkpath(folder);

  for (const char* appearance : {"light", "dark"}) {
    QTemporaryDir dir;
    Studio studio;
    Preferences preferences(dir.filePath("prefs.ini"));
    preferences.setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    KorvaneApp::Options options;
    options.stateFolder = dir.filePath("state");
    options.connectToPortal = false;
    options.useTray = false;
    KorvaneApp app(studio.services, preferences, options);
    AppModel& model = app.model();
    D traffic(model, studio.services);
    app.launch();
    app.mainWindow().resize(1500, 900);
    auto shoot = [&](const QString& name) {
      model.tick();
      settle();
      app.mainWindow().grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, name, QString::fromLatin1(appearance)));
    };
    shoot(QStringLiteral("waiting"));

    model.setRoutes({traffic.route(studio.keys, studio.synth, [](Route& r) { r.channelIn = 1; }),
                     traffic.route(studio.keys, studio.failing, [](Route& r) { r.channelIn = 2; }),
                     traffic.route(studio.keys, studio.bus.destination, [](Route& r) { r.channelIn = 3; }),
                     [&] {
                       Route offline = traffic.route(studio.keys, studio.synth, [](Route& r) { r.channelIn = 4; });
                       offline.output = {3001, "BT Keys"};  // not connected now
                       return offline;
                     }()});
    model.tick();
    for (int number = 0; number < 14; ++number) {
      traffic.deliver(number % 5 == 4 ? studio.drums : studio.keys, round(number));
      studio.services.advanceHostTime(40'000'000);
      traffic.tick();
      // The bus echoes every round but the last few, whose copies are then not seen.
      if (number < 11) studio.services.deliverPending();
      studio.services.advanceHostTime(40'000'000);
      traffic.tick();
    }
    studio.services.advanceHostTime(300'000'000);  // past the echo deadline
    traffic.tick();
    studio.services.clearSent();

    model.setSelectedEntryID(lastOf(model, MessageKind::sysex));
    shoot(QStringLiteral("busy-sysex"));
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral("%1/screen-busy-%2.png").arg(folder, QString::fromLatin1(appearance)));
    // Narrowed from a width where every chip fits, then a laptop's width.
    for (const int width : {1000, 1366, 760}) {
      app.mainWindow().resize(width, 800);
      shoot(QStringLiteral("width-%1").arg(width));
    }
    // As the window opens on this screen, and a small window.
    app.mainWindow().resize(mainWindowPlacement(app.mainWindow().screen()->availableGeometry()));
    shoot(QStringLiteral("opening"));
    app.mainWindow().resize(800, 500);
    shoot(QStringLiteral("small"));
    app.mainWindow().resize(1500, 900);
    for (const auto& [name, delivery] : std::vector<std::pair<QString, Case>>{{QStringLiteral("accepted"), Case::accepted},
                                                                             {QStringLiteral("failed"), Case::failed},
                                                                             {QStringLiteral("seen"), Case::seenOnBus},
                                                                             {QStringLiteral("notseen"), Case::notSeenOnBus},
                                                                             {QStringLiteral("offline"), Case::offline}}) {
      model.setSelectedEntryID(lastRouted(model, delivery));
      shoot(QStringLiteral("routed-") + name);
    }
    // A note into the bus whose copy hasn't come back yet.
    traffic.deliver(studio.keys, {{D::voice(0x92, 64, 100)}});
    studio.services.advanceHostTime(10'000'000);
    traffic.tick();
    model.setSelectedEntryID(lastRouted(model, Case::awaitingBus));
    shoot(QStringLiteral("routed-awaiting"));

    model.setMonitorSearch("zzz");
    shoot(QStringLiteral("no-results"));
    model.setMonitorSearch("");
    model.setHideClock(true);
    model.setMonitorFilter(MessageGroup::system);
    shoot(QStringLiteral("no-matches"));
    model.setMonitorFilter(std::nullopt);
    model.setHideClock(false);
    model.clearLog();
    model.setMonitorPaused(true);
    shoot(QStringLiteral("paused"));
  }
  return 0;
}
