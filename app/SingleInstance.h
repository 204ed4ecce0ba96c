#pragma once
// One Korvane per user. Starting Korvane again is how a user gets the window back when
// it is closed and no tray icon shows: the new process hands over to the running one
// (which brings its main window to the front) and exits.
//
// A lock beside the socket decides which process runs (RunningLock, always there for the
// user, whatever state the data folder is in): only its holder listens, and only its
// holder may remove a socket left by a dead instance. So two starts at the same moment
// can never both end up running.

#include <QLocalServer>
#include <QObject>
#include <QString>

#include "model/InstanceLock.h"

namespace korvane {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Start {
    running,     // this process is the running instance (or the only one that could be told apart)
    handedOver,  // another instance was asked to show its window: this process should exit
    unanswered,  // a live process holds the lock but didn't answer: this process should exit
  };

  explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);

  // "$XDG_RUNTIME_DIR/korvane" (a folder only the user may enter); where that variable
  // is unset, "korvane-" and the user's numeric ID in the system's temporary folder.
  static QString defaultServerName();
  // The deciding lock's file: the socket's path and ".lock", in the same folder.
  static QString lockPathFor(const QString& serverName);

  // Takes the running lock and acts on the outcome: a start that finds it held hands
  // over, waiting up to handOverMs for the holder to listen; the holder takes the data
  // folder's lock for its saves (`stateLock`, kept by the caller), removes a stale socket
  // and listens. Only where the running lock can't be had at all does the data folder's
  // lock decide in its place, and with neither only the socket is asked and no socket
  // is removed.
  Start start(InstanceLock& stateLock, int handOverMs = 5000);

  // Asks a running instance to show its main window; true when one answered.
  bool handOverToRunning(int timeoutMs = 1000);
  bool isListening() const { return server_.isListening(); }
  QString serverName() const { return serverName_; }
  // The process found running by start() (unanswered or handed over); 0 when unknown.
  qint64 runningProcess() const { return runningProcess_; }

 signals:
  // Another start asked for the main window.
  void activationRequested();

 private:
  bool listen(QLocalServer::SocketOptions options);
  // Waits up to handOverMs for the running process (which listens right after taking
  // its lock) to answer.
  Start handOver(int handOverMs, qint64 runningProcess);

  QString serverName_;
  RunningLock runningLock_;
  qint64 runningProcess_ = 0;
  QLocalServer server_;
};

}  // namespace korvane
