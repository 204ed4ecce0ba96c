#include "app/SingleInstance.h"

#include <QLocalSocket>

#include <unistd.h>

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

QString SingleInstance::defaultServerName() { return QStringLiteral("korvane-%1").arg(::getuid()); }

bool SingleInstance::handOverToRunning(int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(showRequest);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.waitForDisconnected(timeoutMs);
  return true;
}

bool SingleInstance::listen() {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (server_.listen(serverName_)) return true;
  // Nobody answered handOverToRunning, so a leftover socket is stale.
  QLocalServer::removeServer(serverName_);
  return server_.listen(serverName_);
}

}  // namespace korvane
