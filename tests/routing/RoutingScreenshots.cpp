// Grabs the main window in Routing mode with traffic from the simulated service,
// light and dark, wide, narrow, as the window opens and at 800 x 500, into PNGs (a
// by-hand check, not a test):
//   routing_screenshots <folder>
// Run under Xvfb with a window manager. The preset menu is grabbed from the screen,
// since it is a window of its own.

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "app/KorvaneApp.h"
#include "app/MainWindow.h"
#include "app/WindowFunctions.h"
#include "components/Style.h"
#include "model/Preferences.h"
#include "routing/PresetManager.h"
#include "routing/PresetMenu.h"
#include "routing/RoutingView.h"
#include "routing/SavePresetDialog.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScreenshotTranslation.h"
#include "tests/support/ShellTestSetup.h"
#include "tests/monitor/TrafficDriver.h"

using namespace korvane;
using D = monitor::testing::TrafficDriver;

namespace {

struct Studio {
  midi::SimulatedMIDIServices services;
  midi::ObjectRef keys = services.addDeviceSource("Keystation 49", "com.example.usbmidi", 1001);
  midi::ObjectRef drums = services.addDeviceSource("Drum Pad", "com.example.usbmidi", 1002);
  midi::ObjectRef synth = services.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  midi::ObjectRef sampler = services.addDeviceDestination("Sampler with a long name", "com.example.usbmidi", 2002);
  midi::SimulatedMIDIServices::LoopbackBus through = services.addLoopbackBus("Midi Through Port-0");
  midi::SimulatedMIDIServices::LoopbackBus bus = services.addLoopbackBus("Loopback Bus B");
  Studio() { services.pinHostTime(10'000'000'000); }
};

void settle(int milliseconds = 300) { korvane::testing::processEventsFor(milliseconds); }

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const korvane::testing::ScreenshotTranslation translation;
  korvane::testing::setUpShellLikeMain();
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("routing-shots");
  QDir().mkpath(folder);

  const QFont desktopFont = QApplication::font();
  for (const char* pass : {"light", "dark", "large"}) {
    // "large": the light appearance with a desktop font half again as big.
    const bool large = QLatin1String(pass) == QLatin1String("large");
    const char* appearance = large ? "light" : pass;
    QFont font = desktopFont;
    if (large) font.setPointSizeF(font.pointSizeF() * 1.5);
    QApplication::setFont(font);
    QTemporaryDir dir;
    Studio studio;
    Preferences preferences(dir.filePath("prefs.ini"));
    preferences.setValue(Preferences::appearanceKey, QString::fromLatin1(appearance));
    KorvaneApp::Options options;
    options.stateFolder = dir.filePath("state");
    options.connectToPortal = false;
    options.useTray = false;
    options.model = AppModel::Options{false, false, {}};
    KorvaneApp app(studio.services, preferences, options);
    AppModel& model = app.model();
    D traffic(model, studio.services);
    app.launch();
    model.setMode(AppMode::routing);
    MainWindow& window = app.mainWindow();
    window.resize(1500, 960);
    auto* view = qobject_cast<routing::RoutingView*>(window.currentModeDetail());
    const QString suffix = QString::fromLatin1(pass);
    auto shoot = [&](const QString& name) {
      settle();
      window.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, name, suffix));
    };
    shoot(QStringLiteral("empty"));

    // Active (with a transform), disabled, waiting (offline output), an enabled pair of bus
    // routes in both directions (the later one loops) and a route into this app's own port.
    Route active = traffic.route(studio.keys, studio.synth, [](Route& r) {
      r.channelOut = 2;
      r.transpose = -12;
      r.velocityScale = 80;
    });
    Route disabled = traffic.route(studio.drums, studio.sampler, [](Route& r) { r.isEnabled = false; });
    Route waiting = traffic.route(studio.keys, studio.synth);
    waiting.output = {3001, "BT Keys"};
    Route forth = traffic.route(studio.through.source, studio.bus.destination);
    Route back = traffic.route(studio.bus.source, studio.through.destination);
    Route drumsToSynth = traffic.route(studio.drums, studio.synth, [](Route& r) { r.types = MessageTypeSet{127}; });
    model.setRoutes({active, disabled, waiting, forth, back, drumsToSynth});
    model.setSelectedRouteID(active.id);
    model.tick();
    for (int i = 0; i < 3; ++i) {
      traffic.deliver(studio.keys, {{D::voice(0x90, 60 + i, 100)}, {D::voice(0x80, 60 + i, 0)}});
      traffic.deliver(studio.drums, {{D::voice(0x99, 36, 120)}});
      studio.services.advanceHostTime(30'000'000);
      traffic.tick();
    }
    shoot(QStringLiteral("matrix-flowing"));
    model.setSelectedRouteID(back.id);
    shoot(QStringLiteral("matrix-loop-selected"));
    model.setSelectedRouteID(waiting.id);
    shoot(QStringLiteral("matrix-waiting-selected"));
    model.setSelectedRouteID(disabled.id);
    shoot(QStringLiteral("matrix-disabled-selected"));
    model.toggleBypass();
    model.setSelectedRouteID(active.id);
    studio.services.advanceHostTime(1'000'000'000);  // the activity has faded
    traffic.tick();
    shoot(QStringLiteral("matrix-bypassed"));
    model.toggleBypass();

    window.resize(900, 760);
    shoot(QStringLiteral("narrow"));
    // As it opens on this screen, and a small window.
    window.resize(mainWindowPlacement(window.screen()->availableGeometry()));
    shoot(QStringLiteral("opening"));
    window.resize(800, 500);
    shoot(QStringLiteral("small"));
    window.resize(1500, 960);
    settle();

    // The preset menu, a window of its own: grabbed from the screen.
    model.saveCurrentPreset();
    model.saveAsNewPreset("Live Set");
    model.saveAsNewPreset("Studio");
    model.setRoutes({active});
    window.activateWindow();
    settle();
    // showMenu() runs the menu's own loop until the timer closes it.
    QTimer::singleShot(600, [&] {
      QScreen* screen = QGuiApplication::primaryScreen();
      screen->grabWindow(0).save(QStringLiteral("%1/preset-menu-%2.png").arg(folder, suffix));
      view->presetMenu()->presetsMenu()->close();
    });
    view->presetMenu()->showMenu();
    settle();

    view->showPresetManager();
    settle(500);
    if (routing::PresetManager* manager = view->presetManager()) {
      manager->grab().save(QStringLiteral("%1/preset-manager-%2.png").arg(folder, suffix));
      // A real drag with the X pointer (xdotool): the last preset to the top.
      QListWidget* list = manager->list();
      const QPoint from = list->viewport()->mapToGlobal(list->visualItemRect(list->item(2)).center() + QPoint(150, 0));
      const QPoint to = list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).topLeft() + QPoint(300, 3));
      QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
      settle(200);
      QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"),
          QStringLiteral("xdotool mousedown 1; sleep 0.2; xdotool mousemove %1 %2; sleep 0.2; xdotool mousemove %3 %4; "
                         "sleep 0.3; xdotool mouseup 1").arg(from.x()).arg(from.y() - 10).arg(to.x()).arg(to.y())});
      settle(1500);
      std::string order;
      for (const auto& preset : model.presets()) order += preset.name + " / ";
      qInfo("presets after the drag: %s", order.c_str());
      manager->grab().save(QStringLiteral("%1/preset-manager-dragged-%2.png").arg(folder, suffix));
      manager->close();
    }
    view->presetMenu()->saveAsNewAction();
    settle(500);
    if (QWidget* naming = view->namingDialog()) {
      naming->grab().save(QStringLiteral("%1/save-as-new-%2.png").arg(folder, suffix));
      naming->close();
    }
  }
  return 0;
}
