#pragma once
// Quits the application normally on SIGTERM, SIGINT and SIGHUP, so that
// QCoreApplication::aboutToQuit fires and the model saves its state (Linux
// does not emit aboutToQuit on a signal). A self-pipe carries the signal from
// the handler to a QSocketNotifier on the main thread.

#include <QObject>

class QSocketNotifier;

namespace korvane {

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one instance per process (a second one does nothing).
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

  bool isInstalled() const { return installed_; }

 signals:
  // Emitted on the main thread just before QCoreApplication::quit().
  void quitRequested(int signalNumber);

 private:
  void readSignal();

  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
};

}  // namespace korvane
