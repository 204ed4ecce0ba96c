#pragma once
// One Korvane per user. Without a Dock, starting Korvane again is how a user gets
// the window back: the new process hands over to the running one (which brings its
// main window to the front) and exits.
//
// The state folder's lock decides which process runs: only its holder listens, and
// only its holder may remove a socket left by a dead instance. So two starts at the
// same moment can never both end up running.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace korvane {

class InstanceLock;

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

  // Takes the lock (unless taken already) and acts on the outcome: the holder removes a
  // stale socket and listens; a start that finds the lock held by a live process hands
  // over, waiting up to handOverMs for the holder to listen; a lock that can't be taken
  // at all (unwritable folder) leaves only the socket to ask, and no socket is removed.
  Start start(InstanceLock& lock, int handOverMs = 5000);

  // Asks a running instance to show its main window; true when one answered.
  bool handOverToRunning(int timeoutMs = 1000);
  bool isListening() const { return server_.isListening(); }
  QString serverName() const { return serverName_; }

 signals:
  // Another start asked for the main window.
  void activationRequested();

 private:
  bool listen(QLocalServer::SocketOptions options);

  QString serverName_;
  QLocalServer server_;
};

}  // namespace korvane
