// Writes PNGs of the main window in each mode, light and dark, into the folder given
// as the first argument (default: the current folder). A by-hand check, not a test.
#include "app/KorvaneApp.h"
#include "app/MainWindow.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setQuitOnLastWindowClosed(false);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const bool unavailable = argc > 2 && QByteArray(argv[2]) == "unavailable";
  QTemporaryDir dir;
  korvane::midi::SimulatedMIDIServices sim;
  sim.addDeviceSource("Keyboard", "com.example.usbmidi", 1001);
  sim.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  if (unavailable)
    sim.setCreateStatus(korvane::midi::SimulatedMIDIServices::CreateStep::client, korvane::midi::status::serviceUnavailable);
  korvane::Preferences preferences(std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat));
  korvane::KorvaneApp::Options options;
  options.stateFolder = dir.filePath("state");
  options.connectToPortal = false;
  options.useTray = false;
  {
    korvane::KorvaneApp app(sim, preferences, options);
    app.launch();
    auto settle = [] {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(600);
      while (timer.isActive()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    for (const char* appearance : {"light", "dark"}) {
      preferences.setValue(korvane::Preferences::appearanceKey, QString::fromLatin1(appearance));
      for (korvane::AppMode mode : korvane::allAppModes) {
        app.model().setMode(mode);
        settle();
        const QString name = QStringLiteral("%1/%2-%3.png")
                                 .arg(folder, QString::fromStdString(std::string(korvane::rawValue(mode))),
                                      QString::fromLatin1(appearance));
        app.mainWindow().grab().save(name);
      }
    }
    app.model().setShowInspector(false);
    app.mainWindow().resize(700, 600);
    settle();
    app.mainWindow().grab().save(folder + QStringLiteral("/compact-no-inspector.png"));
  }
  return 0;
}
