// Korvane's process entry (KorvaneApp.main). No command line, no
// environment variables of our own.

#include "app/KorvaneApp.h"
#include "app/MIDIServicesFactory.h"
#include "app/SingleInstance.h"
#include "components/Style.h"
#include "model/Preferences.h"
#include "model/QuitSignals.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  korvane::KorvaneApp::setApplicationIdentity();
  korvane::installStyle();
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
