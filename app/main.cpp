// Korvane's process entry. No command line, no environment variables of our own.

#include "app/KorvaneApp.h"
#include "app/MIDIServicesFactory.h"
#include "app/SingleInstance.h"
#include "components/Style.h"
#include "model/InstanceLock.h"
#include "model/Preferences.h"
#include "model/QuitSignals.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  korvane::KorvaneApp::setApplicationIdentity();
  korvane::installStyle();
  // Routes keep running with every window closed while the tray icon shows; the
  // application decides when closing the main window quits.
  QApplication::setQuitOnLastWindowClosed(false);

  // The running lock beside the socket decides which process runs; the state folder's
  // lock, taken by the process that runs, is the model's for its saves.
  const auto lock = std::make_shared<korvane::InstanceLock>(korvane::AppModel::defaultStateFolder());
  korvane::SingleInstance instance;
  switch (instance.start(*lock)) {
    case korvane::SingleInstance::Start::running: break;
    case korvane::SingleInstance::Start::handedOver: return 0;
    case korvane::SingleInstance::Start::unanswered: {
      auto* box = new QMessageBox(QMessageBox::Warning, QObject::tr("Korvane"),
                                  QObject::tr("Korvane is already running but doesn't answer."), QMessageBox::Ok);
      box->setInformativeText(QObject::tr("Another Korvane (process %1) is running. Wait until it has started, or "
                                          "quit it, and start Korvane again.")
                                  .arg(instance.runningProcess()));
      box->setAttribute(Qt::WA_DeleteOnClose);
      QObject::connect(box, &QMessageBox::finished, &application, &QCoreApplication::quit);
      box->open();
      QApplication::exec();
      return 1;
    }
  }

  korvane::QuitSignals quitSignals;
  auto services = korvane::makeMIDIServices();
  korvane::Preferences preferences;
  korvane::KorvaneApp::Options options;
  options.model.instanceLock = lock;
  korvane::KorvaneApp app(*services, preferences, options);
  QObject::connect(&instance, &korvane::SingleInstance::activationRequested, &app, &korvane::KorvaneApp::openMainWindow);
  app.launch();
  return QApplication::exec();
}
