// Writes PNGs of the tray window (opened directly, with a pending preset banner), the
// mini monitor (with traffic, and paused) and the settings form, light and dark, into
// the folder given as the first argument (default: the current folder). A second
// argument "large" raises the application font to look at larger desktop fonts;
// "hold" instead opens the tray window and the mini monitor and keeps them running for
// 40 seconds, to try them by hand (xdotool) under a window manager.
// A by-hand check under Xvfb, not a test.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTemporaryDir>
#include <QTimer>

#include "app/KorvaneApp.h"
#include "app/MainWindow.h"
#include "components/Style.h"
#include "menubar/MenuBarWindow.h"
#include "menubar/MiniMonitor.h"
#include "menubar/SettingsForm.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ScreenshotTranslation.h"
#include "tests/support/ShellTestSetup.h"
#include "tests/monitor/TrafficDriver.h"

using korvane::monitor::testing::TrafficDriver;

namespace {

void settle(int ms = 500) { korvane::testing::processEventsFor(ms); }

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const korvane::testing::ScreenshotTranslation translation;
  korvane::testing::setUpShellLikeMain();
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const bool large = argc > 2 && QByteArray(argv[2]) == "large";
  const bool hold = argc > 2 && QByteArray(argv[2]) == "hold";
  if (large) {
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    QApplication::setFont(font);
  }
  const QString suffix = large ? QStringLiteral("-large") : QString();
  QTemporaryDir dir;
  korvane::midi::SimulatedMIDIServices sim;
  const auto keys = sim.addDeviceSource("Arturia KeyStep 37 MIDI 1", "com.example.usbmidi", 1001);
  const auto pads = sim.addDeviceSource("Drum Pad", "com.example.usbmidi", 1002);
  const auto synth = sim.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  sim.addDeviceDestination("Drum Machine", "com.example.usbmidi", 2002);
  korvane::Preferences preferences(dir.filePath("prefs.ini"));
  korvane::KorvaneApp::Options options;
  options.stateFolder = dir.filePath("state");
  options.connectToPortal = false;
  options.useTray = false;
  {
    korvane::KorvaneApp app(sim, preferences, options);
    app.launch();
    korvane::AppModel& model = app.model();
    TrafficDriver traffic(model, sim);
    // Two presets, the working routes edited since "Live" was saved.
    korvane::RoutePreset live{QUuid::createUuid(), "Live", {traffic.route(keys, synth)}};
    korvane::RoutePreset studio{QUuid::createUuid(), "Studio Session", {}};
    model.setPresets({live, studio});
    model.setCurrentPresetID(live.id);
    model.setRoutes({traffic.route(keys, synth, [](korvane::Route& r) { r.transpose = 12; })});

    auto playSome = [&] {
      traffic.deliver(keys, {{TrafficDriver::voice(0x90, 60, 100)}, {TrafficDriver::voice(0xB0, 74, 64)},
                             {TrafficDriver::voice(0xE0, 0, 80)}, {TrafficDriver::voice(0xC0, 5, 0)}});
      traffic.deliver(pads, {{TrafficDriver::voice(0x99, 36, 112)}, {TrafficDriver::system(0xF8)},
                             {TrafficDriver::voice(0x91, 64, 87)}});
      traffic.tick();
    };
    playSome();
    app.mainWindow().hide();

    if (hold) {
      app.openMiniMonitor();
      QTimer::singleShot(1000, [&app] { app.toggleMenuBarWindow(QRect(1200, 0, 24, 24)); });
      QTimer traffic50ms;
      QObject::connect(&traffic50ms, &QTimer::timeout, [&] { playSome(); });
      traffic50ms.start(200);
      QTimer::singleShot(40000, [] { QCoreApplication::quit(); });
      QApplication::exec();
      return 0;
    }

    for (const char* appearance : {"light", "dark"}) {
      preferences.setValue(korvane::Preferences::appearanceKey, QString::fromLatin1(appearance));
      const QString tag = QString::fromLatin1(appearance) + suffix;

      korvane::menubar::MenuBarWindow& tray = app.menuBarWindow();
      tray.pickPreset(studio.id);  // the banner: unsaved changes, another preset
      tray.popUp(QPoint(1200, 30));
      settle();
      tray.grab().save(QStringLiteral("%1/tray-%2.png").arg(folder, tag));
      tray.cancelSwitch();
      settle(100);
      tray.grab().save(QStringLiteral("%1/tray-nobanner-%2.png").arg(folder, tag));
      tray.dismiss();

      model.setMonitorPaused(false);
      app.openMiniMonitor();
      playSome();
      settle();
      app.miniMonitorIfOpen()->grab().save(QStringLiteral("%1/mini-%2.png").arg(folder, tag));
      model.setMonitorPaused(true);
      playSome();
      settle();
      app.miniMonitorIfOpen()->grab().save(QStringLiteral("%1/mini-paused-%2.png").arg(folder, tag));
      model.setMonitorPaused(false);
      app.miniMonitorIfOpen()->close();

      app.openSettingsWindow();
      settle();
      app.settingsWindowIfOpen()->grab().save(QStringLiteral("%1/settings-%2.png").arg(folder, tag));
      if (QWidget* settings = app.settingsWindowIfOpen()) {
        settings->resize(settings->minimumWidth(), settings->height());
        settle(200);
        settings->grab().save(QStringLiteral("%1/settings-narrow-%2.png").arg(folder, tag));
        settings->resize(480, settings->height());
      }
      app.settingsWindowIfOpen()->close();
    }
    // A fresh mini monitor with nothing logged yet.
    model.clearLog();
    app.openMiniMonitor();
    settle();
    app.miniMonitorIfOpen()->grab().save(QStringLiteral("%1/mini-empty%2.png").arg(folder, suffix));
  }
  return 0;
}
