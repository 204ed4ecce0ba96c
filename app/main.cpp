// Korvane's process entry. No command line, no environment variables of our own.

#include "app/KorvaneApp.h"
#include "app/MIDIServicesFactory.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "components/Style.h"
#include "model/InstanceLock.h"
#include "model/Preferences.h"
#include "model/QuitSignals.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace {
// The texts of the start, before any window exists.
struct Startup {
  Q_DECLARE_TR_FUNCTIONS(Startup)
};
}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const auto translations = korvane::installTranslations(
      QLocale::system(), korvane::translationFolders(QCoreApplication::applicationDirPath()));
  korvane::KorvaneApp::setApplicationIdentity();
  korvane::installStyle();
  // Routes keep running with every window closed while the tray icon shows; the
  // application decides when closing the main window quits.
  QApplication::setQuitOnLastWindowClosed(false);

  // The user lock (and the running lock beside the socket) decides which process runs;
  // the state folder's lock, taken by the process that runs, is the model's for its
  // saves. A start that finds Korvane running waits for its answer and never ends
  // without a word when there is none.
  const auto lock = std::make_shared<korvane::InstanceLock>(korvane::AppModel::defaultStateFolder());
  korvane::SingleInstance instance;
  switch (instance.start(*lock)) {
    case korvane::SingleInstance::Start::running: break;
    case korvane::SingleInstance::Start::handedOver: return 0;
    case korvane::SingleInstance::Start::unanswered: {
      auto* box = new QMessageBox(QMessageBox::Warning, Startup::tr("Korvane"),
                                  Startup::tr("Korvane is already running but doesn't answer."), QMessageBox::Ok);
      box->setInformativeText(Startup::tr("Another Korvane (process %1) is running. Wait until it has started, or "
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
