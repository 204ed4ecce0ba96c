// Korvane's process entry (KorvaneApp.main, Part 3.101). No command line, no
// environment variables of our own.

#include "app/KorvaneApp.h"
#include "app/MIDIServicesFactory.h"
#include "app/SingleInstance.h"
#include "model/Preferences.h"
#include "model/QuitSignals.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Korvane"));
  QGuiApplication::setDesktopFileName(QStringLiteral("korvane"));
  QApplication::setStyle(QStringLiteral("Fusion"));
  // Closing the last window never quits (applicationShouldTerminateAfterLastWindowClosed).
  QApplication::setQuitOnLastWindowClosed(false);

  korvane::SingleInstance instance;
  if (instance.handOverToRunning()) return 0;
  instance.listen();

  korvane::QuitSignals quitSignals;
  auto services = korvane::makeMIDIServices();
  korvane::Preferences preferences;
  korvane::KorvaneApp app(*services, preferences, korvane::KorvaneApp::Options{});
  QObject::connect(&instance, &korvane::SingleInstance::activationRequested, &app, &korvane::KorvaneApp::openMainWindow);
  app.launch();
  return QApplication::exec();
}
