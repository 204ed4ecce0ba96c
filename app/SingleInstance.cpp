#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace korvane {

namespace {
const QByteArray showRequest = QByteArrayLiteral("show\n");
}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)), runningLock_(lockPathFor(serverName_)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) return;
        if (socket->readLine() == showRequest) emit activationRequested();
        socket->disconnectFromServer();
      });
    }
  });
}

QString SingleInstance::defaultServerName() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) return QDir(runtime).filePath(QStringLiteral("korvane"));
  return QStringLiteral("korvane-%1").arg(::getuid());
}

QString SingleInstance::lockPathFor(const QString& serverName) {
  // Where QLocalServer puts a socket given by name alone.
  const QString socket = QDir::isAbsolutePath(serverName) ? serverName : QDir(QDir::tempPath()).filePath(serverName);
  return socket + QStringLiteral(".lock");
}

SingleInstance::Start SingleInstance::start(InstanceLock& stateLock, int handOverMs) {
  const RunningLock::Outcome running = runningLock_.tryLock();
  // A start that lost must leave the data folder's lock to the one that won.
  if (running == RunningLock::Outcome::heldByAnother) return handOver(handOverMs, runningLock_.ownerProcess());
  // Held by a Korvane that decided with another running lock (another session's).
  if (stateLock.tryLock() == InstanceLock::Outcome::heldByAnother) return handOver(handOverMs, stateLock.ownerProcess());
  if (running == RunningLock::Outcome::held || stateLock.outcome() == InstanceLock::Outcome::held) {
    // Holding a lock, any socket under the name is a dead instance's.
    QLocalServer::removeServer(serverName_);
    listen(QLocalServer::UserAccessOption);
    return Start::running;
  }
  // Without a lock a live socket can't be told from a stale one: ask, and replace nothing.
  // (With access options Qt binds elsewhere and renames the socket over the name; a plain
  // bind fails where a socket is already there.)
  if (handOverToRunning(500)) return Start::handedOver;
  listen(QLocalServer::NoOptions);
  return Start::running;
}

SingleInstance::Start SingleInstance::handOver(int handOverMs, qint64 runningProcess) {
  const QDeadlineTimer deadline(handOverMs);
  do {
    if (handOverToRunning(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)))) {
      runningProcess_ = runningProcess;
      return Start::handedOver;
    }
    QThread::msleep(20);
  } while (!deadline.hasExpired());
  runningProcess_ = runningProcess != 0 ? runningProcess : runningLock_.ownerProcess();
  return Start::unanswered;
}

bool SingleInstance::handOverToRunning(int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(showRequest);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.waitForDisconnected(timeoutMs);
  return true;
}

bool SingleInstance::listen(QLocalServer::SocketOptions options) {
  server_.setSocketOptions(options);
  return server_.listen(serverName_);
}

}  // namespace korvane
