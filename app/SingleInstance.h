#pragma once
// One Korvane per user. Starting Korvane again is how a user gets the window back when
// it is closed and no tray icon shows: the new process hands over to the running one
// (which brings its main window to the front and says so) and exits.
//
// Which start runs is decided by a lock that needs no folder (UserLock, a name in the
// abstract socket namespace), then by the locks in folders (RunningLock beside the
// socket, the data folder's lock), which also keep a Korvane that decided with them
// alone (another network namespace) from running twice. (A data folder's lock file
// naming another computer decides nothing: a Korvane there couldn't be asked anyway.)
// Only a lock's holder listens, and only a folder lock's holder may remove a socket left
// by a dead instance. So two starts at the same moment can never both end up running.

#include <QByteArray>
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
    handedOver,  // the running instance showed its window: this process should exit
    unanswered,  // a running instance didn't answer in time: this process should say so and exit
  };

  // `lockName`: the user lock's name (tests give their own; empty: none).
  explicit SingleInstance(QString serverName = defaultServerName(), QByteArray lockName = defaultLockName(),
                          QObject* parent = nullptr);

  // "$XDG_RUNTIME_DIR/korvane" (a folder only the user may enter); where that variable
  // is unset, "korvane-" and the user's numeric ID in the system's temporary folder.
  static QString defaultServerName();
  static QByteArray defaultLockName();
  // The running lock's file: the socket's path and ".lock", in the same folder.
  static QString lockPathFor(const QString& serverName);

  // Takes the locks in order and acts on the outcome: a start that finds one held by
  // another asks the holder to show its window and waits up to handOverMs for its
  // answer (a holder that has ended by then leaves this start to run); the one that
  // runs takes the data folder's lock for its saves (`stateLock`, kept by the caller),
  // removes a stale socket and listens. With no lock at all only the socket is asked,
  // and no socket is removed.
  Start start(InstanceLock& stateLock, int handOverMs = 5000);

  bool isListening() const { return userServer_.isListening() || server_.isListening(); }
  QString serverName() const { return serverName_; }
  QByteArray lockName() const { return lockName_; }
  // The process found running by start() (unanswered or handed over); 0 when unknown.
  qint64 runningProcess() const { return runningProcess_; }

 signals:
  // Another start asked for the main window; it is told once this returns.
  void activationRequested();

 private:
  void answer(QLocalServer& server);
  bool askAtSocket(int timeoutMs);

  QString serverName_;
  QByteArray lockName_;
  UserLock userLock_;
  RunningLock runningLock_;
  qint64 runningProcess_ = 0;
  QLocalServer userServer_;  // on the user lock's socket
  QLocalServer server_;      // at serverName_
};

}  // namespace korvane
