#include "app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

#include <unistd.h>

#include "model/InstanceLock.h"

namespace korvane {

namespace {
const QByteArray showRequest = QByteArrayLiteral("show\n");
}  // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {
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

SingleInstance::Start SingleInstance::start(InstanceLock& lock, int handOverMs) {
  switch (lock.tryLock()) {
    case InstanceLock::Outcome::held:
      // Holding the lock, any socket under the name is a dead instance's.
      QLocalServer::removeServer(serverName_);
      listen(QLocalServer::UserAccessOption);
      return Start::running;
    case InstanceLock::Outcome::heldByAnother: {
      // The holder listens right after taking the lock; give it the time to.
      const QDeadlineTimer deadline(handOverMs);
      do {
        if (handOverToRunning(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000))))
          return Start::handedOver;
        QThread::msleep(20);
      } while (!deadline.hasExpired());
      return Start::unanswered;
    }
    case InstanceLock::Outcome::unavailable:
      // Without the lock a live socket can't be told from a stale one: ask, and replace nothing.
      // (With access options Qt binds elsewhere and renames the socket over the name; a plain
      // bind fails where a socket is already there. The runtime folder is the user's alone.)
      if (handOverToRunning(500)) return Start::handedOver;
      listen(QLocalServer::NoOptions);
      return Start::running;
  }
  return Start::running;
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
